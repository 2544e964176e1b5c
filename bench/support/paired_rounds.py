"""The paired-round loop of the Python benches, as support/PairedRounds.h is for the C++ ones:
every contender takes one turn a round, the order rotated by one every round (for two:
swapped), and a figure is the median of the per-round ratios with min..max."""
import statistics


def interleaved(contenders, rounds):
    """Runs `rounds` rounds of `contenders` (label -> function that takes one turn and returns
    its figure: seconds, nanoseconds), in their order rotated by one each round. Returns
    label -> the figures, one a round."""
    labels = list(contenders)
    figures = {label: [] for label in labels}
    for r in range(rounds):
        shift = r % len(labels)
        for label in labels[shift:] + labels[:shift]:
            figures[label].append(contenders[label]())
    return figures


def ratios(figures, over, under):
    """Per round, the figure of `over` divided by that of `under`."""
    return [a / b for a, b in zip(figures[over], figures[under])]


def spread(values, width=0):
    """ "median (min..max)", the median `width` characters wide."""
    return f"{statistics.median(values):{width}.2f} ({min(values):.2f}..{max(values):.2f})"
