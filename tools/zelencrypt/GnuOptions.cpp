#include "GnuOptions.h"

#include <algorithm>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "Text.h"

namespace zeltool {
namespace {

struct Form {
  const CLI::App* command;
  std::map<std::string, GnuValueCheck> checks;
};

std::vector<Form>& Forms() {
  static std::vector<Form> forms;
  return forms;
}

const CLI::App* Subcommand(const CLI::App& parent, const std::string& word) {
  for (const CLI::App* sub : parent.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->check_name(word)) return sub;
  return nullptr;
}

// One name of an option as getopt_long knows it; `option` is null for --version, which
// belongs to the tool.
struct Name {
  std::string name;
  const CLI::Option* option;
  bool value;
};

// The options of a form: CLI11's, less its -h (coreutils has none), with --help and
// --version last as coreutils lists them.
struct Table {
  std::vector<Name> longs, shorts;
  const CLI::Option* help = nullptr;
};

Table TableOf(const CLI::App& command) {
  Table t;
  t.help = command.get_help_ptr();
  for (const CLI::Option* opt : command.get_options()) {
    if (!opt->nonpositional() || opt == t.help) continue;
    const bool value = opt->get_items_expected_max() > 0;
    for (const std::string& l : opt->get_lnames()) t.longs.push_back({l, opt, value});
    for (const std::string& s : opt->get_snames()) t.shorts.push_back({s, opt, value});
  }
  if (t.help) t.longs.push_back({"help", t.help, false});
  t.longs.push_back({"version", nullptr, false});
  return t;
}

// glibc's getopt_long: an exact name, else the one option that the name abbreviates.
const Name& FindLong(const Table& t, const std::string& program, const std::string& body) {
  const std::string name = body.substr(0, body.find('='));
  for (const Name& n : t.longs)
    if (n.name == name) return n;
  std::vector<const Name*> found;
  for (const Name& n : t.longs)
    if (n.name.compare(0, name.size(), name) == 0) found.push_back(&n);
  if (found.empty()) throw GnuUsage(program, "unrecognized option '--" + body + "'");
  const bool ambiguous =
      std::any_of(found.begin(), found.end(), [&](const Name* n) { return n->option != found[0]->option; });
  if (ambiguous) {
    std::string why = "option '--" + body + "' is ambiguous; possibilities:";
    // Other names of the first option found are no other possibility.
    for (const Name* n : found)
      if (n == found[0] || n->option != found[0]->option) why += " '--" + n->name + "'";
    throw GnuUsage(program, why);
  }
  return *found[0];
}

struct Given {
  const CLI::Option* option;
  std::string value;
};

// The form whose command argv[1] names, or null: the tool's own reading applies to
// anything else, and to an action named right after the form.
const Form* FormOf(const CLI::App& app, int argc, char** argv) {
  const CLI::App* command = argc > 1 ? Subcommand(app, argv[1]) : nullptr;
  const auto form = std::find_if(Forms().begin(), Forms().end(), [&](const Form& f) { return f.command == command; });
  if (!command || form == Forms().end() || (argc > 2 && Subcommand(*command, argv[2]))) return nullptr;
  return &*form;
}

// One coreutils form's command line read as getopt_long reads it, in steps: the options
// and operands, the count of operands, then the words CLI11 is to read.
class Reader {
 public:
  Reader(const Form& form, int argc, char** argv, GnuCommandLine& line)
      : form_(form), argc_(argc), argv_(argv), line_(line), table_(TableOf(*form.command)) {}

  // False when --help or --version ended the reading; line.words then says which.
  bool ReadWords();
  // Throws getopt_long's usage error for an operand beyond those the form takes.
  void CheckOperands() const;
  // The options one word each, each with its last value, then "--" and the operands.
  std::vector<std::string> Rewritten() const;

 private:
  bool Take(const Name& n, const std::string& value);
  bool ReadLong(const std::string& word, int& i);
  bool ReadShorts(const std::string& word, int& i);

  const Form& form_;
  int argc_;
  char** argv_;
  GnuCommandLine& line_;
  const Table table_;
  std::vector<Given> given_;
  std::vector<std::string> operands_;
};

// Returns false for --help and --version, which end the reading.
bool Reader::Take(const Name& n, const std::string& value) {
  if (n.option == nullptr || n.option == table_.help) {
    line_.words = n.option ? std::vector<std::string>{argv_[0], argv_[1], "--help"}
                           : std::vector<std::string>{argv_[0], "--version"};
    return false;
  }
  if (n.value && !n.option->get_lnames().empty()) {
    const auto check = form_.checks.find(n.option->get_lnames()[0]);
    if (check != form_.checks.end()) check->second(value);
  }
  given_.push_back({n.option, value});
  return true;
}

bool Reader::ReadWords() {
  // As getopt_long, options may follow operands unless POSIXLY_CORRECT is set.
  const bool inOrder = std::getenv("POSIXLY_CORRECT") != nullptr;
  int i = 2;
  for (; i < argc_; ++i) {
    const std::string word = argv_[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.size() < 2 || word[0] != '-') {
      if (inOrder) break;
      operands_.push_back(word);
      continue;
    }
    if (!(word[1] == '-' ? ReadLong(word, i) : ReadShorts(word, i))) return false;
  }
  operands_.insert(operands_.end(), argv_ + i, argv_ + argc_);
  return true;
}

// "--name", "--name=value" or "--name value"; `i` moves past a value in the next word.
bool Reader::ReadLong(const std::string& word, int& i) {
  const std::string body = word.substr(2);
  const Name& n = FindLong(table_, line_.program, body);
  const std::size_t equals = body.find('=');
  std::string value;
  if (equals != std::string::npos) {
    if (!n.value) throw GnuUsage(line_.program, "option '--" + n.name + "' doesn't allow an argument");
    value = body.substr(equals + 1);
  } else if (n.value) {
    if (i + 1 == argc_) throw GnuUsage(line_.program, "option '--" + n.name + "' requires an argument");
    value = argv_[++i];
  }
  return Take(n, value);
}

// Bundled short options; one that takes a value takes the rest of the word or the next.
bool Reader::ReadShorts(const std::string& word, int& i) {
  const std::string& program = line_.program;
  for (std::size_t k = 1; k < word.size(); ++k) {
    const auto n =
        std::find_if(table_.shorts.begin(), table_.shorts.end(), [&](const Name& s) { return s.name[0] == word[k]; });
    if (n == table_.shorts.end()) throw GnuUsage(program, std::string("invalid option -- '") + word[k] + "'");
    if (!n->value) {
      if (!Take(*n, std::string())) return false;
      continue;
    }
    std::string value;
    if (k + 1 < word.size())
      value = word.substr(k + 1);
    else if (i + 1 < argc_)
      value = argv_[++i];
    else
      throw GnuUsage(program, std::string("option requires an argument -- '") + word[k] + "'");
    return Take(*n, value);
  }
  return true;
}

void Reader::CheckOperands() const {
  std::size_t most = 0;
  for (const CLI::Option* opt : form_.command->get_options())
    if (!opt->nonpositional()) most += static_cast<std::size_t>(std::max(0, opt->get_items_expected_max()));
  if (operands_.size() > most) throw GnuUsage(line_.program, "extra operand " + QuoteWord(operands_[most]));
}

std::vector<std::string> Reader::Rewritten() const {
  std::vector<std::string> words = {argv_[0], argv_[1]};
  for (std::size_t g = 0; g < given_.size(); ++g) {
    const CLI::Option* opt = given_[g].option;
    const std::string name = opt->get_lnames().empty() ? "-" + opt->get_snames()[0] : "--" + opt->get_lnames()[0];
    if (opt->get_items_expected_max() == 0) {
      words.push_back(name);
      continue;
    }
    // coreutils keeps an option's last value.
    const bool later = opt->get_items_expected_max() == 1 &&
                       std::any_of(given_.begin() + static_cast<std::ptrdiff_t>(g) + 1, given_.end(),
                                   [opt](const Given& x) { return x.option == opt; });
    if (later) continue;
    // "--name=" would take the next word for its value: an empty one goes on its own.
    if (given_[g].value.empty()) {
      words.push_back(name);
      words.push_back(std::string());
    } else {
      words.push_back(name + (name[1] == '-' ? "=" : "") + given_[g].value);
    }
  }
  if (!operands_.empty()) words.push_back("--");
  words.insert(words.end(), operands_.begin(), operands_.end());
  return words;
}

}  // namespace

void DeclareGnuForm(CLI::App& command, std::map<std::string, GnuValueCheck> checks) {
  // coreutils has no -h: the help shows what the form reads.
  command.set_help_flag("--help", "Print this help message and exit");
  Forms().push_back({&command, std::move(checks)});
}

std::string GnuProgram(const CLI::App& command) {
  return (command.get_parent() ? command.get_parent()->get_name() + " " : "") + command.get_name();
}

Failure GnuUsage(const std::string& program, const std::string& why) {
  return Failure(kMismatch, why + "\nTry '" + program + " --help' for more information.");
}

GnuCommandLine ReadGnuOptions(const CLI::App& app, int argc, char** argv) {
  GnuCommandLine line;
  line.words.assign(argv, argv + argc);
  const Form* form = FormOf(app, argc, argv);
  if (!form) return line;
  line.program = GnuProgram(*form->command);
  Reader reader(*form, argc, argv, line);
  if (!reader.ReadWords()) return line;
  reader.CheckOperands();
  line.words = reader.Rewritten();
  return line;
}

}  // namespace zeltool
