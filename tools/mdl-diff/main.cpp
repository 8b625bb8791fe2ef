// mdl-diff: our MDL front end against the conforming compiler (tools/mdl-diff/README.md).
#include "ModuleSources.h"
#include "OurFrontEnd.h"
#include "ReferenceCompiler.h"
#include "TextDecides.h"
#include "tools/ToolHelp.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;
using namespace MdlDiff;

namespace {

// Judges MDL modules with two front ends in child processes and reports where one accepts what the
// other refuses. main cuts the index range into batches; prepare writes a batch's modules below
// the work folder in groups, and a task per side is queued for each group. start forks the child,
// and collect reads its output file into the verdict maps of the group and hands back modules to
// judge again. Batches are reported oldest first, once their count of open tasks is zero. Groups,
// tallies and classes are changed in the parent process alone, which has one thread.
const char* const usageText =
    "usage: mdl-diff [--seed N] [--count N] [--batch N] [--jobs N] [--work DIR] [--keep]\n"
    "                [--corpus DIR] [--data DIR] [--reference DIR]\n"
    "Judges --count modules (default 1000: the public corpus and our test modules, then mutations of\n"
    "both and modules generated from the MDL grammar, chosen from --seed, default 1) with our MDL\n"
    "runtime and with the conforming compiler of --reference (default ../shared/mdl-reference), in\n"
    "batches of --batch modules (default 250) on --jobs processes (default 8). Prints every\n"
    "disagreement with the first line of both sides, then the agreement per source. The modules\n"
    "of a disagreement are kept in --work (default mdl-diff-work)/disagreements; --keep keeps all.\n"
    "Defaults of --corpus and --data: ../shared/corpus/mdl and tests/data.\n";

// Returns 2 for main to pass on as the exit code; a run that finds disagreements still ends with
// 0.
int usage(const std::string& message)
{
    std::cerr << "mdl-diff: " << message << '\n' << usageText << std::flush;
    return 2;
}

struct Options {
    std::uint64_t seed = 1;
    std::size_t count = 1000;
    std::size_t batch = 250;
    std::size_t jobs = 8;
    fs::path work = "mdl-diff-work";
    bool keep = false;
    fs::path corpus = "../shared/corpus/mdl";
    fs::path data = "tests/data";
    fs::path reference = "../shared/mdl-reference";
};

// One search root of a batch: the cases that share a context, laid out under `root`.
struct Group {
    // `<work>/b<first>/g<n>` with n from 1; both sides get it as their search root.
    fs::path root;
    // Positions in Batch::cases, parallel to `modules`. Adding Batch::first gives the index in the
    // whole run.
    std::vector<std::size_t> indices;     // of the cases
    std::vector<std::string> modules;     // their MDL names
    // report reads both maps with operator[], under which an absent name counts as accepted;
    // collect therefore has to enter each refusal.
    std::map<std::string, std::string> ours; // module -> "" (ok) or the first error
    std::map<std::string, std::string> reference;
    std::size_t running = 0;
};

struct Batch {
    std::size_t first = 0;
    std::vector<Case> cases;
    std::vector<std::unique_ptr<Group>> groups;
    // Tasks waiting or running. At zero the batch may be reported and freed.
    std::size_t running = 0;
};

enum class Side { Ours, Reference };

// The pointers do not own. They stay valid because batches and groups are held by unique_ptr, and
// a batch leaves the deque only when it has no open task.
struct Task {
    Batch* batch;
    Group* group;
    Side side;
    std::vector<std::string> modules;
    fs::path output;
};

// The error is dropped: a name that already exists at `to` stays as it is.
void link(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::create_symlink(from, to, error);
}

// Lays `context` below `root` as links, but for the folder `package`, which becomes a real
// folder (the case's file goes there) holding links to its entries.
void layContext(const fs::path& context, const std::string& package, const fs::path& root)
{
    std::error_code error;
    // Made even without a context, since prepare writes the case's file into it.
    fs::create_directories(root / package, error);
    if (context.empty())
        return;
    fs::path folder = context;
    fs::path target = root;
    const fs::path packagePath(package);
    auto part = packagePath.begin();
    // One level a turn. For the package `a/b`: the entries of the context but `a` are linked into
    // the root, those of `context/a` but `b` into `root/a`, and all those of `context/a/b` into
    // `root/a/b`. A link in place of `a` or `b` would clash with the real folder made above.
    while (true) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (part == packagePath.end() || entry.path().filename() != *part)
                link(entry.path(), target / entry.path().filename());
        if (part == packagePath.end() || package.empty())
            break;
        folder /= *part;
        target /= *part;
        ++part;
    }
}

// Package `a/b` and index 7 give `::a::b::mdiff7`, an empty package `::mdiff7`. prepare names the
// file by the same stem, so the two must change together.
std::string moduleName(const std::string& package, std::size_t index)
{
    std::string name;
    for (const fs::path& part : fs::path(package))
        name += "::" + part.string();
    return name + "::mdiff" + std::to_string(index);
}

std::unique_ptr<Batch> prepare(const ModuleSources& sources, const Options& options, std::size_t first)
{
    auto batch = std::make_unique<Batch>();
    batch->first = first;
    std::map<std::pair<fs::path, std::string>, Group*> byContext;
    const fs::path folder = options.work / ("b" + std::to_string(first));
    // The last batch is cut at the count: with 1100 modules in batches of 250, the one that starts
    // at 1000 holds 100.
    for (std::size_t i = first; i < std::min(first + options.batch, options.count); ++i) {
        Case c = sources.at(options.seed, i, options.batch);
        // A new pair of context and package enters a null pointer, and the reference lets the
        // block below fill that slot. The package is part of the key because its folder is the
        // real one in the layout of links.
        Group*& group = byContext[{c.context, c.package}];
        if (!group) {
            batch->groups.push_back(std::make_unique<Group>());
            group = batch->groups.back().get();
            group->root = folder / ("g" + std::to_string(batch->groups.size()));
            layContext(c.context, c.package, group->root);
        }
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a child is forked.
        std::ofstream(group->root / c.package / ("mdiff" + std::to_string(i) + ".mdl"), std::ios::binary) << c.text;
        group->indices.push_back(i - first);
        group->modules.push_back(moduleName(c.package, i));
        batch->cases.push_back(std::move(c));
    }
    return batch;
}

pid_t start(const Task& task, const Options& options, const fs::path& pluginFolder)
{
    const pid_t pid = fork();
    // The parent leaves here; what follows runs in the child.
    if (pid != 0)
        return pid;
    // 250 modules get 60 + 2 * 250 = 560 seconds, a single one 62. The signal's default action
    // ends the process, and a pending alarm outlives an exec.
    alarm(static_cast<unsigned>(60 + 2 * task.modules.size())); // a hang ends as a crash of the task
    if (task.side == Side::Ours)
        loadWithOurRuntime(pluginFolder.string(), task.group->root.string(), task.modules, task.output.string());
    runReferenceCompiler(options.reference, task.group->root, task.modules, options.work / "empty", task.output);
}

std::string endOf(int status)
{
    return WIFSIGNALED(status) ? "crashed (signal " + std::to_string(WTERMSIG(status)) + ")" : "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

// Reads what a task found into its group; returns the modules to judge again: after a crash of
// our runtime those after the one it crashed on (which is judged by the crash), and every
// module of a compiler call whose output cannot be told apart by module (judged one by one).
std::vector<std::string> collect(Task& task, int status)
{
    // Exit codes 0 and 1 are passed on as they are; a signal or a higher code becomes 128.
    const bool normal = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    if (task.side == Side::Reference) {
        const ReferenceVerdicts found = readReferenceOutput(task.output, task.group->root, task.modules, normal ? WEXITSTATUS(status) : 128);
        // Text that belongs to no module could come from any of them, so nothing is stored and all
        // are returned. With one module the text can only be its own, which also ends the reruns.
        if (!found.unattributed.empty() && task.modules.size() > 1)
            return task.modules;
        // An empty error takes the unattributed text, which past the test above is non-empty only
        // for a task of one module. Otherwise it stays empty: accepted.
        for (const auto& [name, error] : found.errors)
            task.group->reference[name] = error.empty() ? found.unattributed : error;
        return {};
    }
    std::set<std::string> judged;
    std::ifstream in(task.output);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        const std::string rest = line.substr(tab + 1);
        // A line is `name<TAB>ok`, or the name, a further field and the message, of which the
        // message is kept. Without a second tab, find gives npos, and npos + 1 wraps to 0, so the
        // whole rest is kept.
        task.group->ours[line.substr(0, tab)] = rest == "ok" ? "" : rest.substr(rest.find('\t') + 1);
        judged.insert(line.substr(0, tab));
    }
    std::vector<std::string> rest;
    bool blamed = false;
    // Relies on the modules being judged in list order. With three modules and a line for the
    // first alone, the second takes the blame and the third is returned. Each rerun is thus at
    // least one module shorter, so the reruns come to an end.
    for (const std::string& name : task.modules) {
        if (judged.count(name))
            continue;
        if (blamed)
            rest.push_back(name);
        else
            task.group->ours[name] = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "no verdict" : "our runtime " + endOf(status);
        blamed = true;
    }
    return rest;
}

// `modules` is the sum of `agree`, `oursOnly` and `referenceOnly`; `accepted` is the part of
// `agree` that both sides take.
struct Tally {
    std::size_t modules = 0, agree = 0, accepted = 0, oursOnly = 0, referenceOnly = 0;
    std::size_t textDecided = 0; // disagreements the language text decides against the compiler
};

std::string shown(const std::string& error) { return error.empty() ? "ok" : error; }

// The class of a disagreement: the compiler's message code, or the start of our message
// without names and positions; with the section when the language text decides it.
std::string classOf(const std::string& ours, const std::string& reference, const std::string& text)
{
    if (const std::string section = textDecides(ours, reference, text); !section.empty()) {
        // report asks for a class only when exactly one side refuses, so an empty `reference`
        // means that the refusal is ours.
        const std::string side = reference.empty() ? "ours only: " : "mdlc only: ";
        const std::string& message = reference.empty() ? ours : reference;
        const auto code = message.find("Error C");
        return side + (code == std::string::npos ? "" : message.substr(code + 6, 4) + ", ") + "text decides (" + section + ")";
    }
    if (!reference.empty()) {
        const auto code = reference.find("Error C");
        // The offset 6 skips `Error ` and keeps the C: `Error C123` gives `C123`. Without a code
        // the first 40 characters are the class.
        return "mdlc only: " + (code == std::string::npos ? reference.substr(0, 40) : reference.substr(code + 6, 4));
    }
    std::string key;
    bool quoted = false;
    // Drops the text up to the first `): `, quoted names and digits, so that messages differing in
    // these alone share a class: `m.mdl(4,2): 'foo' has 2 parts` leaves ` has  parts`.
    for (char c : ours.substr(ours.find("): ") == std::string::npos ? 0 : ours.find("): ") + 3)) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && !std::isdigit(static_cast<unsigned char>(c)))
            key += c;
        if (key.size() >= 60)
            break;
    }
    return "ours only: " + key;
}

void report(Batch& batch, const Options& options, std::map<std::string, Tally>& tallies, std::map<std::string, std::size_t>& classes)
{
    const fs::path kept = options.work / "disagreements";
    for (const auto& group : batch.groups) {
        for (std::size_t k = 0; k < group->modules.size(); ++k) {
            const Case& c = batch.cases[group->indices[k]];
            const std::string& ours = group->ours[group->modules[k]];
            const std::string& reference = group->reference[group->modules[k]];
            Tally& tally = tallies[c.source];
            ++tally.modules;
            // Agreement is on acceptance alone: two refusals agree whatever their messages say.
            if (ours.empty() == reference.empty()) {
                ++tally.agree;
                tally.accepted += ours.empty() ? 1 : 0;
                continue;
            }
            ++(ours.empty() ? tally.referenceOnly : tally.oursOnly);
            tally.textDecided += textDecides(ours, reference, c.text).empty() ? 0 : 1;
            ++classes[classOf(ours, reference, c.text)];
            const std::size_t index = batch.first + group->indices[k];
            std::error_code error;
            fs::create_directories(kept / c.package, error);
            const fs::path file = kept / c.package / ("mdiff" + std::to_string(index) + ".mdl");
            // Copied because the batch folder is removed below; a file left by an earlier run in
            // the same work folder is replaced.
            fs::copy_file(group->root / c.package / file.filename(), file, fs::copy_options::overwrite_existing, error);
            std::cout << "disagree " << c.source << ' ' << c.origin << (c.mutation.empty() ? "" : " [" + c.mutation + "]") << ": " << file.string()
                      << (c.context.empty() ? "" : " (root " + c.context.string() + ")") << "\n  ours: " << shown(ours)
                      << "\n  mdlc: " << shown(reference) << '\n';
        }
    }
    std::cout << std::flush;
    if (!options.keep) {
        std::error_code error;
        // remove_all deletes a symbolic link, not what it leads to, so the linked context folders
        // stay whole.
        fs::remove_all(options.work / ("b" + std::to_string(batch.first)), error);
    }
}

bool parse(int argc, char** argv, Options& options, std::string& problem)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto number = [&](auto& target) {
            // Moves `i` on to the value before converting it. stoull throws on text that is no
            // number, which the catch below reports. Zero is refused but for the seed: a batch of
            // 0 would never advance `next`, and 0 jobs would start no task.
            target = static_cast<std::remove_reference_t<decltype(target)>>(std::stoull(argv[++i]));
            return target > 0 || argument == "--seed";
        };
        try {
            if (argument == "--keep")
                options.keep = true;
            else if (!hasValue)
                return problem = "unknown option or missing value: " + argument, false;
            else if (argument == "--seed" || argument == "--count" || argument == "--batch" || argument == "--jobs") {
                // The nested conditional yields a reference to the option itself only because the
                // four fields have one type on this platform.
                auto& target = argument == "--seed" ? options.seed : argument == "--count" ? options.count : argument == "--batch" ? options.batch : options.jobs;
                if (!number(target))
                    return problem = argument + " must be above 0", false;
            } else if (argument == "--work")
                options.work = argv[++i];
            else if (argument == "--corpus")
                options.corpus = argv[++i];
            else if (argument == "--data")
                options.data = argv[++i];
            else if (argument == "--reference")
                options.reference = argv[++i];
            else
                return problem = "unknown option: " + argument, false;
        } catch (const std::exception&) {
            // `i` already stands on the value here, so argv[i] is the text that failed to convert.
            return problem = "not a number: " + std::string(argv[i]), false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    Options options;
    std::string problem;
    if (!parse(argc, argv, options, problem))
        return usage(problem);
    if (!fs::is_directory(options.corpus) || !fs::is_directory(options.data) || access((options.reference / "bin" / "mdlc").c_str(), X_OK) != 0)
        return usage("--corpus, --data or --reference does not name what it should");
    // The link names the running program: `bin/tools/mdl-diff` leads to `bin/plugins/mdl` from any
    // current folder.
    const fs::path pluginFolder = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "plugins" / "mdl";
    std::error_code error;
    fs::create_directories(options.work / "empty", error);
    // The links of the batch folders and the compiler's working folder need whole paths.
    for (fs::path* path : {&options.work, &options.corpus, &options.data, &options.reference})
        *path = fs::absolute(*path).lexically_normal();
    const ModuleSources sources(options.corpus, options.data);
    // Raised, not lowered: with 1200 originals, `--count 1000` judges 1200 modules.
    options.count = std::max(options.count, sources.originalCount());

    std::deque<std::unique_ptr<Batch>> batches;
    std::deque<Task> waiting;
    std::map<pid_t, Task> running;
    std::map<std::string, Tally> tallies;
    std::map<std::string, std::size_t> classes;
    std::size_t next = 0, taskNumber = 0;
    const auto queue = [&](Batch* batch, Group* group, Side side, std::vector<std::string> modules) {
        ++group->running;
        ++batch->running;
        // Lies beside the group folders, outside both search roots. The running number gives a
        // rerun a file of its own.
        fs::path output = group->root.parent_path() / std::to_string(++taskNumber);
        output += ".out";
        waiting.push_back({batch, group, side, std::move(modules), output});
    };
    while (next < options.count || !running.empty() || !waiting.empty()) {
        // Lays out a further batch only while fewer tasks wait than there are jobs, so that the
        // whole run is not prepared at once.
        while (next < options.count && waiting.size() < options.jobs) {
            batches.push_back(prepare(sources, options, next));
            next += options.batch;
            for (const auto& group : batches.back()->groups) {
                queue(batches.back().get(), group.get(), Side::Ours, group->modules);
                queue(batches.back().get(), group.get(), Side::Reference, group->modules);
            }
        }
        while (running.size() < options.jobs && !waiting.empty()) {
            // start reads the task, so it has to come before the move on the next line.
            const pid_t pid = start(waiting.front(), options, pluginFolder);
            running.emplace(pid, std::move(waiting.front()));
            waiting.pop_front();
        }
        int status = 0;
        const pid_t done = wait(&status);
        const auto it = running.find(done);
        if (it == running.end())
            continue;
        Task task = std::move(it->second);
        running.erase(it);
        const std::vector<std::string> rest = collect(task, status);
        if (task.side == Side::Reference) {
            // One task a module, so that any text left over can be told to belong to it.
            for (const std::string& name : rest)
                queue(task.batch, task.group, Side::Reference, {name});
        } else if (!rest.empty()) {
            queue(task.batch, task.group, Side::Ours, rest);
        }
        // The reruns are already counted here, so a zero below means that no verdict of the batch
        // is outstanding.
        --task.group->running;
        --task.batch->running;
        // A loop, since finishing the oldest batch may release later ones that were done before
        // it.
        while (!batches.empty() && batches.front()->running == 0) {
            report(*batches.front(), options, tallies, classes);
            batches.pop_front();
        }
    }
    Tally total;
    // "outside": the agreement on the modules that are not text-decides points.
    std::printf("\n%-17s %8s %8s %9s %9s %10s %10s %12s %9s\n", "source", "modules", "agree", "agreement", "both-ok", "ours-only", "mdlc-only",
                "text-decides", "outside");
    // An empty whole gives 100, which keeps the last column from dividing by zero when the text
    // decides on all modules of a source.
    const auto percent = [](std::size_t part, std::size_t whole) { return whole ? 100.0 * part / whole : 100.0; };
    const auto row = [&](const std::string& name, const Tally& t) {
        // With 100 modules, 95 agreeing and 4 decided by the text, `agreement` is 95.000% and
        // `outside` is 95 of 96, 98.958%.
        std::printf("%-17s %8zu %8zu %8.3f%% %9zu %10zu %10zu %12zu %8.3f%%\n", name.c_str(), t.modules, t.agree, percent(t.agree, t.modules),
                    t.accepted, t.oursOnly, t.referenceOnly, t.textDecided, percent(t.agree, t.modules - t.textDecided));
    };
    for (const auto& [name, tally] : tallies) {
        row(name, tally);
        total.modules += tally.modules;
        total.agree += tally.agree;
        total.accepted += tally.accepted;
        total.oursOnly += tally.oursOnly;
        total.referenceOnly += tally.referenceOnly;
        total.textDecided += tally.textDecided;
    }
    row("total", total);
    std::printf("\nclasses (\"ours only\": only our runtime refuses; \"mdlc only\": only the compiler refuses, by its code;\n"
                "\"text decides\": the MDL 1.7 text decides against the compiler, with its section):\n");
    for (const auto& [name, count] : classes)
        std::printf("%8zu  %s\n", count, name.c_str());
    return 0;
}
