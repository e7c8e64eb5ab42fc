// The selection section: rule lists as text and bytes, and their checks.
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

#include "format/model_format.h"
#include "project_sections.h"

namespace authoring {

namespace {

// ---- names ----

const NamedValue kRuleKindNamesEntries[] = {{"grow", RULE_GROW}, {"random", RULE_RANDOM}};
// The reader looks up bare words in these tables, and the writer looks up names for stored bytes.
const NameTable kRuleKindNames = {kRuleKindNamesEntries, static_cast<int>(std::size(kRuleKindNamesEntries))};
const NamedValue kRuleCombineNamesEntries[] = {{"add", SEL_ADD}, {"remove", SEL_REMOVE}, {"toggle", SEL_TOGGLE}};
const NameTable kRuleCombineNames = {kRuleCombineNamesEntries, static_cast<int>(std::size(kRuleCombineNamesEntries))};

// ---- rules ----

// A rule's three arguments (argA, argB, argC) and the names authors write them under for each rule
// kind; a, b and c name them on any rule. Any kind's names are read on any rule. The writer uses
// the rule's kind's names and writes an argument its kind leaves unnamed only when it is set; a
// rule of a kind without names gets a, b and c.
uint16_t SelectionRule::* const kRuleArgs[3] = {&SelectionRule::a, &SelectionRule::b, &SelectionRule::c};
// Accepted on every rule, and written for arguments without a kind's name.
const char* const kRawArgNames[3] = {"a", "b", "c"};
struct RuleArgNames {
    uint8_t kind;
    const char* names[3];  // nullptr: unnamed
};
// One entry per kind; ruleArgsText keeps the last entry matching a rule's kind.
constexpr RuleArgNames kRuleArgNames[] = {
    {RULE_GROW, {"face", "steps", nullptr}},  // start face, steps of growth
    {RULE_RANDOM, {"range", "seed", "picks"}},  // faces 0 to range - 1, seed, faces picked
};

// The argument a key names (0-2), or -1.
int ruleArg(const std::string& key) {
    // Raw names are checked first, then every kind's names whatever the rule's kind, so "seed=3"
    // on a grow rule sets b.
    for (int i = 0; i < 3; ++i)
        if (key == kRawArgNames[i]) return i;
    for (const RuleArgNames& k : kRuleArgNames)
        for (int i = 0; i < 3; ++i)
            if (k.names[i] && key == k.names[i]) return i;
    return -1;
}

// "grow: face, steps; random: range, seed, picks"
std::string ruleArgList() {
    std::string list;
    for (const RuleArgNames& k : kRuleArgNames) {
        list += std::string(list.empty() ? "" : "; ") + kRuleKindNames.nameOf(k.kind) + ":";
        for (const char* name : k.names)
            if (name) list += std::string(list.back() == ':' ? " " : ", ") + name;
    }
    return list;
}

// " face=1 steps=2": the rule's arguments as its kind names them.
std::string ruleArgsText(const SelectionRule& r) {
    // named stays null for a kind without an entry, and then all three raw arguments are written,
    // zeros included.
    const RuleArgNames* named = nullptr;
    for (const RuleArgNames& k : kRuleArgNames)
        if (k.kind == r.kind) named = &k;
    std::string s;
    // For a grow rule with c=0 this gives " face=1 steps=2"; with c=5 it adds " c=5", since grow
    // leaves c unnamed.
    for (int i = 0; i < 3; ++i) {
        uint16_t value = r.*kRuleArgs[i];
        if (!named) s += std::string(" ") + kRawArgNames[i] + "=" + std::to_string(value);
        else if (named->names[i]) s += std::string(" ") + named->names[i] + "=" + std::to_string(value);
        else if (value) s += std::string(" ") + kRawArgNames[i] + "=" + std::to_string(value);
    }
    return s;
}

}  // namespace

// ---- text ----

void ProjectReader::readSelections() {
    std::vector<Item> items = ctx.gather("selections", "selections");
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        Selection s;
        s.where = ctx.at(it);
        ctx.expectKeys(it, {"name", "rules"}, "a selection");
        // A selection whose name is rejected is dropped with all its rules.
        if (!nameOf(it, s.name, "selection" + std::to_string(i), "selection name")) continue;
        if (define(selections, s.name, it, "selection")) selections[s.name] = static_cast<int>(i);
        Item rules = ctx.child(it, "rules");
        // A selection without a rules key is kept with no rules.
        if (rules.node)
            for (const SourceLine& line : blockLines(ctx, rules)) readRule(rules.file, line, s);
        p.selections.push_back(std::move(s));
    }
}

void ProjectReader::readRule(int file, const SourceLine& line, Selection& s) {
    std::vector<LineWord> words;
    std::string err;
    // A line that cannot be split adds no rule; an empty line is skipped silently.
    if (!splitLine(line.text, words, err)) return errorAt(file, line.line, err);
    if (words.empty()) return;
    SelectionRule r;
    r.where = ctx.atLine(file, line.line);
    bool haveKind = false, haveCombine = false;
    for (const LineWord& w : words) {
        int value;
        int64_t n;
        // Only the first bare combine word is taken. A second one, as in "add add", is not a kind
        // either, so it ends in the unexpected-word error. Bare kind words may repeat, and the
        // last one wins.
        if (w.key.empty() && kRuleCombineNames.valueOf(w.value, value) && !haveCombine) {
            r.combine = static_cast<uint8_t>(value);
            haveCombine = true;
        } else if (w.key.empty() && kRuleKindNames.valueOf(w.value, value)) {
            r.kind = static_cast<uint8_t>(value);
            haveKind = true;
        } else if (w.key == "kind" || w.key == "combine") {
            // kind= and combine= take any byte, including values without names, so any binary rule
            // can be written and read back; the checker warns on them.
            if (!parseIntText(w.value, n) || n < 0 || n > 255) return errorAt(file, line.line, w.key + " must be a byte");
            (w.key == "kind" ? r.kind : r.combine) = static_cast<uint8_t>(n);
            (w.key == "kind" ? haveKind : haveCombine) = true;
        } else if (!w.key.empty()) {
            int arg = ruleArg(w.key);
            if (arg < 0) return errorAt(file, line.line, "unknown rule field '" + w.key + "' (" + ruleArgList() + ")");
            if (!parseIntText(w.value, n) || n < 0 || n > 65535)
                return errorAt(file, line.line, w.key + " must be a number from 0 to 65535, not '" + w.value + "'");
            // A later word for the same argument, under any of its names, overwrites the earlier
            // one.
            r.*kRuleArgs[arg] = static_cast<uint16_t>(n);
        } else {
            return errorAt(file, line.line, "unexpected word '" + w.value + "' in a rule (write: add|remove|toggle grow|random fields)");
        }
    }
    // Every error returns before the push, so a line with any error adds no rule.
    if (!haveKind) return errorAt(file, line.line, "a rule needs its kind: grow or random");
    if (!haveCombine) return errorAt(file, line.line, "a rule needs its combine mode: add, remove or toggle");
    s.rules.push_back(r);
}

// Known kind and combine bytes are written as words and others as kind=N or combine=N, so the
// reader restores every byte. Each rule is one line of a literal block.
void ProjectWriter::selections() {
    if (p.selections.empty()) return;
    line("", "selections:");
    for (const Selection& sel : p.selections) {
        line("  ", "- name: " + q(sel.name));
        if (sel.rules.empty()) continue;
        line("    ", "rules: |");
        for (const SelectionRule& r : sel.rules) {
            const char* combine = kRuleCombineNames.nameOf(r.combine);
            const char* kind = kRuleKindNames.nameOf(r.kind);
            std::string s = combine ? std::string(combine) : "combine=" + std::to_string(r.combine);
            s += " " + (kind ? std::string(kind) : "kind=" + std::to_string(r.kind));
            line("      ", s + ruleArgsText(r));
        }
    }
}

// ---- binary ----

void readSelectionSection(ByteReader& r, Project& p) {
    // Layout: a byte count of selections, then for each a byte count of rules, then per rule kind,
    // combine, a, b and c, eight bytes in all. Once the reader turns bad the loops stop, and the
    // selection being read is still kept.
    r.section = "selections";
    p.selectionsWhere = r.here();
    uint8_t selectionCount = r.u8();
    for (int i = 0; i < selectionCount && !r.bad; ++i) {
        Selection s;
        s.where = r.here();
        // The binary holds no names; the generated ones are what the writer later prints.
        s.name = "selection" + std::to_string(i);
        uint8_t rules = r.u8();
        for (int j = 0; j < rules && !r.bad; ++j) {
            SelectionRule rule;
            rule.where = r.here();
            rule.kind = r.u8();
            rule.combine = r.u8();
            for (uint16_t SelectionRule::*arg : kRuleArgs) rule.*arg = r.u16();
            s.rules.push_back(rule);
        }
        p.selections.push_back(std::move(s));
    }
}

void writeSelectionSection(ByteWriter& w, const Project& p) {
    w.u8(static_cast<uint32_t>(p.selections.size()));
    for (const Selection& s : p.selections) {
        w.u8(static_cast<uint32_t>(s.rules.size()));
        for (const SelectionRule& rule : s.rules) {
            w.u8(rule.kind);
            w.u8(rule.combine);
            // The arguments go out in the same order, a, b, c, as readSelectionSection reads them.
            for (uint16_t SelectionRule::*arg : kRuleArgs) w.u16(rule.*arg);
        }
    }
}

// ---- checks ----

void ProjectChecker::checkSelections() {
    for (const Selection& s : p.selections) {
        // 255 is the most the binary's one-byte rule count can hold.
        if (s.rules.size() > 255) d.error(s.where, "a selection has at most 255 rules");
        for (const SelectionRule& r : s.rules) {
            // Unknown kinds and combine modes are only warnings, because they still encode and
            // decode unchanged.
            if (r.kind != RULE_GROW && r.kind != RULE_RANDOM) d.warning(r.where, "rule kind " + num(r.kind) + " marks no face");
            if (r.combine > SEL_TOGGLE) d.warning(r.where, "combine mode " + num(r.combine) + " leaves the selection unchanged");
        }
    }
}

}  // namespace authoring
