// The selection section: rule lists as text and bytes, and their checks.
#include <cmath>
#include <cstring>
#include <map>

#include "format/model_format.h"
#include "project_sections.h"

namespace authoring {

// ---- text ----

void ProjectReader::readSelections() {
    // Each gathered item becomes one Selection in item order and is pushed to p.selections even
    // when define rejects its name; only an item whose name cannot be read is dropped.
    std::vector<Item> items = ctx.gather("selections", "selections");
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        Selection s;
        s.where = ctx.at(it);
        ctx.expectKeys(it, {"name", "rules"}, "a selection");
        // Passes selection plus the item's index (selection2 for the third item) along with the
        // item; a false return skips the item entirely, so it adds no rules and no entry.
        if (!nameOf(it, s.name, "selection" + std::to_string(i), "selection name")) continue;
        if (define(selections, s.name, it, "selection")) selections[s.name] = static_cast<int>(i);
        Item rules = ctx.child(it, "rules");
        // Each line of the rules block is parsed as one rule and appended in order; a selection
        // without a rules key keeps an empty rule list.
        if (rules.node)
            for (const SourceLine& line : blockLines(ctx, rules)) readRule(rules.file, line, s);
        p.selections.push_back(std::move(s));
    }
}

// Parses one rule line such as 'add grow face=3 steps=2' into kind, combine and three 16-bit
// fields; any error is reported at that line and the rule is not added.
void ProjectReader::readRule(int file, const SourceLine& line, Selection& s) {
    std::vector<LineWord> words;
    std::string err;
    if (!splitLine(line.text, words, err)) return errorAt(file, line.line, err);
    // A line with no words adds nothing and is not an error.
    if (words.empty()) return;
    SelectionRule r;
    r.where = ctx.atLine(file, line.line);
    bool haveKind = false, haveCombine = false;
    for (const LineWord& w : words) {
        int value;
        int64_t n;
        // Only the first bare combine name sets the mode; a later combine word falls through to
        // the kind lookup and, when it is no kind name, to the unexpected-word error.
        if (w.key.empty() && kRuleCombineNames.valueOf(w.value, value) && !haveCombine) {
            r.combine = static_cast<uint8_t>(value);
            haveCombine = true;
        } else if (w.key.empty() && kRuleKindNames.valueOf(w.value, value)) {
            r.kind = static_cast<uint8_t>(value);
            haveKind = true;
        } else if (w.key == "kind" || w.key == "combine") {
            if (!parseIntText(w.value, n) || n < 0 || n > 255) return errorAt(file, line.line, w.key + " must be a byte");
            (w.key == "kind" ? r.kind : r.combine) = static_cast<uint8_t>(n);
            (w.key == "kind" ? haveKind : haveCombine) = true;
        } else if (!w.key.empty()) {
            // Aliases share storage: a, face and range set a; b, steps and seed set b; c and picks
            // set c. A field given twice keeps its last value.
            uint16_t* target = nullptr;
            if (w.key == "a" || w.key == "face" || w.key == "range") target = &r.a;
            if (w.key == "b" || w.key == "steps" || w.key == "seed") target = &r.b;
            if (w.key == "c" || w.key == "picks") target = &r.c;
            if (!target) return errorAt(file, line.line, "unknown rule field '" + w.key + "' (grow: face, steps; random: range, seed, picks)");
            if (!parseIntText(w.value, n) || n < 0 || n > 65535)
                return errorAt(file, line.line, w.key + " must be a number from 0 to 65535, not '" + w.value + "'");
            *target = static_cast<uint16_t>(n);
        } else {
            return errorAt(file, line.line, "unexpected word '" + w.value + "' in a rule (write: add|remove|toggle grow|random fields)");
        }
    }
    // Both checks run after every word is read, so kind and combine may appear in either order.
    if (!haveKind) return errorAt(file, line.line, "a rule needs its kind: grow or random");
    if (!haveCombine) return errorAt(file, line.line, "a rule needs its combine mode: add, remove or toggle");
    s.rules.push_back(r);
}

// Writes each rule in words readRule accepts, so a rule written here reads back to the same kind,
// combine and field values.
void ProjectWriter::selections() {
    if (p.selections.empty()) return;
    line("", "selections:");
    for (const Selection& sel : p.selections) {
        line("  ", "- name: " + q(sel.name));
        // A selection without rules gets no rules key, which readSelections reads back as an empty
        // list.
        if (sel.rules.empty()) continue;
        line("    ", "rules: |");
        for (const SelectionRule& r : sel.rules) {
            const char* combine = kRuleCombineNames.nameOf(r.combine);
            const char* kind = kRuleKindNames.nameOf(r.kind);
            // Unnamed bytes fall back to combine=N and kind=N, the numeric forms readRule also
            // reads.
            std::string s = combine ? std::string(combine) : "combine=" + std::to_string(r.combine);
            s += " " + (kind ? std::string(kind) : "kind=" + std::to_string(r.kind));
            // Grow leaves out c when it is 0 and writes a nonzero one under the plain key c; kinds
            // other than grow and random use the plain keys a, b and c.
            if (r.kind == RULE_GROW)
                s += " face=" + std::to_string(r.a) + " steps=" + std::to_string(r.b) + (r.c ? " c=" + std::to_string(r.c) : "");
            else if (r.kind == RULE_RANDOM)
                s += " range=" + std::to_string(r.a) + " seed=" + std::to_string(r.b) + " picks=" + std::to_string(r.c);
            else
                s += " a=" + std::to_string(r.a) + " b=" + std::to_string(r.b) + " c=" + std::to_string(r.c);
            line("      ", s);
        }
    }
}

// ---- binary ----

void readSelectionSection(ByteReader& r, Project& p) {
    r.section = "selections";
    p.selectionsWhere = r.here();
    // Layout: a selection count byte, then per selection a rule count byte and eight bytes per
    // rule. Binary selections carry no names, so each is named selection plus its index.
    uint8_t selectionCount = r.u8();
    // Once the reader goes bad both loops stop; the selection being read is still pushed with the
    // rules read before the failure.
    for (int i = 0; i < selectionCount && !r.bad; ++i) {
        Selection s;
        s.where = r.here();
        s.name = "selection" + std::to_string(i);
        uint8_t rules = r.u8();
        for (int j = 0; j < rules && !r.bad; ++j) {
            SelectionRule rule;
            rule.where = r.here();
            // Kind is read before combine here, the reverse of the order the text form uses.
            rule.kind = r.u8();
            rule.combine = r.u8();
            rule.a = r.u16();
            rule.b = r.u16();
            rule.c = r.u16();
            s.rules.push_back(rule);
        }
        p.selections.push_back(std::move(s));
    }
}

// Mirrors readSelectionSection byte for byte; counts are single bytes, which is why
// checkSelections limits a selection to 255 rules.
void writeSelectionSection(ByteWriter& w, const Project& p) {
    w.u8(static_cast<uint32_t>(p.selections.size()));
    for (const Selection& s : p.selections) {
        w.u8(static_cast<uint32_t>(s.rules.size()));
        for (const SelectionRule& rule : s.rules) {
            w.u8(rule.kind);
            w.u8(rule.combine);
            w.u16(rule.a);
            w.u16(rule.b);
            w.u16(rule.c);
        }
    }
}

// ---- checks ----

void ProjectChecker::checkSelections() {
    for (const Selection& s : p.selections) {
        if (s.rules.size() > 255) d.error(s.where, "a selection has at most 255 rules");
        for (const SelectionRule& r : s.rules) {
            // Unknown kinds and combine modes are warnings, not errors, so such a project still
            // passes the checks.
            if (r.kind != RULE_GROW && r.kind != RULE_RANDOM) d.warning(r.where, "rule kind " + num(r.kind) + " marks no face");
            if (r.combine > SEL_TOGGLE) d.warning(r.where, "combine mode " + num(r.combine) + " leaves the selection unchanged");
        }
    }
}

}  // namespace authoring
