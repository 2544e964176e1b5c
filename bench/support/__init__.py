"""What the Python benches share (the paired-round loop: paired_rounds.py)."""
