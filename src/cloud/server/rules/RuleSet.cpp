// Read and write checks over the rules tree (see RuleSet.h).
#include "cloud/server/rules/RuleSet.h"

#include <set>

#include "cloud/server/rules/RulesFile.h"
#include "cloud/server/rules/TreeView.h"

namespace cloud::rules {

// What one check needs at every step.
struct RuleSet::Walk {
    // Borrowed from the arguments and locals of one check; a Walk must not outlive the call that
    // made it.
    const nlohmann::json& auth;
    const TreeView& stored;
    // Null for reads, where no new tree exists.
    const TreeView* future;
    std::int64_t nowMs;
    // Locations whose .validate was already dealt with in this write. Entries such as a/b and a/c
    // share the root and a, and the rules there run once.
    std::set<Path> validated;
    ReadMemo* memo = nullptr;  // reads only: outcomes by rule location

    // Evaluates a rule with `location` as the place it sits, not the path asked for: a .read at
    // rooms sees rooms as its data even when the request is for rooms/1/name.
    bool holds(const RuleExpression& rule, const Path& location,
               const std::map<std::string, std::string>& variables) const {
        RuleScope scope;
        scope.auth = &auth;
        scope.stored = &stored;
        scope.future = future;
        scope.location = location;
        scope.variables = &variables;
        scope.nowMs = nowMs;
        return rule.grants(scope);
    }
};

std::shared_ptr<const RuleSet> RuleSet::load(const std::string& file, std::string& error) {
    auto root = RulesFile::load(file, error);
    if (!root) return nullptr;
    return std::make_shared<const RuleSet>(std::move(root));
}

std::shared_ptr<const RuleSet> RuleSet::parse(std::string_view text, const std::string& name, std::string& error) {
    auto root = RulesFile::parse(text, name, error);
    if (!root) return nullptr;
    return std::make_shared<const RuleSet>(std::move(root));
}

bool RuleSet::canRead(const nlohmann::json& auth, const Node& tree, const Path& path, std::int64_t nowMs) const {
    const StoredTreeView stored(tree);
    Walk walk{auth, stored, nullptr, nowMs, {}};
    return grantedOnTheWay(walk, path, &RuleNode::read);
}

bool RuleSet::canRead(const nlohmann::json& auth, const Node& tree, const Path& path, std::int64_t nowMs,
                      ReadMemo& memo) const {
    const StoredTreeView stored(tree);
    Walk walk{auth, stored, nullptr, nowMs, {}, &memo};
    return grantedOnTheWay(walk, path, &RuleNode::read);
}

namespace {

bool readLooksOutside(const RuleNode& node) {
    if (node.read && node.read->looksOutside()) return true;
    for (const auto& [key, child] : node.children) {
        if (readLooksOutside(*child)) return true;
    }
    return node.wildcard && readLooksOutside(*node.wildcard);
}

}  // namespace

// The rules tree must not be null. _root is declared before _readsLookOutside and so is
// initialized first, which the second initializer relies on.
RuleSet::RuleSet(std::unique_ptr<RuleNode> root) : _root(std::move(root)), _readsLookOutside(readLooksOutside(*_root)) {}

// Walks down towards `changed` and stops at the first .read. With a .read at rooms, a change at
// rooms/1/name gives rooms; with none on the way, or where the rules end, it gives rooms/1/name
// itself.
Path RuleSet::recheckScope(const Path& changed) const {
    if (_readsLookOutside) return Path();
    std::map<std::string, std::string> variables;
    const RuleNode* node = _root.get();
    Path location;
    for (std::size_t depth = 0;; ++depth) {
        if (node->read) return location;
        if (depth == changed.depth()) return changed;
        const std::string& key = changed.keys()[depth];
        node = node->childFor(key, variables);
        if (!node) return changed;
        location = location.child(key);
    }
}

// Tests the rule at the root, then one key deeper at a time, and stops at the first grant. A rule
// that does not hold only passes the question on to the next location. Wildcard keys are collected
// on the way, so a deeper rule sees the variables bound above it.
bool RuleSet::grantedOnTheWay(Walk& walk, const Path& path, Rule RuleNode::*rule) const {
    std::map<std::string, std::string> variables;
    const RuleNode* node = _root.get();
    Path location;
    for (std::size_t depth = 0;; ++depth) {
        if (node->*rule) {
            bool held = false;
            if (walk.memo) {
                const auto known = walk.memo->find(location);
                // Refusals are remembered as well as grants. The key is the location alone and
                // does not say which rule was run, so a memo must serve a single kind of rule;
                // here that is .read.
                held = known != walk.memo->end() ? known->second
                                                 : walk.memo->emplace(location, walk.holds(*(node->*rule), location, variables))
                                                       .first->second;
            } else {
                held = walk.holds(*(node->*rule), location, variables);
            }
            if (held) return true;
        }
        if (depth == path.depth()) return false;
        const std::string& key = path.keys()[depth];
        node = node->childFor(key, variables);
        // No rules cover this key, so nothing further down could grant.
        if (!node) return false;
        location = location.child(key);
    }
}

std::optional<std::string> RuleSet::checkWrite(const nlohmann::json& auth, const Node& tree,
                                               const std::vector<std::pair<Path, Node>>& entries,
                                               std::int64_t nowMs) const {
    const StoredTreeView stored(tree);
    const FutureTreeView future(tree, entries);
    Walk walk{auth, stored, &future, nowMs, {}};
    // The entries all need their grant before any .validate runs. Both passes share one future
    // tree built from the whole list, so a rule checked for one entry also sees what the others
    // write.
    for (const auto& entry : entries) {
        if (!grantedOnTheWay(walk, entry.first, &RuleNode::write)) return "no .write grants " + entry.first.toString();
    }
    for (const auto& entry : entries) {
        if (!validatesAlong(walk, entry.first)) return ".validate refuses the data at " + entry.first.toString();
    }
    return std::nullopt;
}

// Checks the locations strictly above `path` and leaves `path` and its contents to validatesBelow.
// For a/b/c the loop covers the root, a and a/b.
bool RuleSet::validatesAlong(Walk& walk, const Path& path) const {
    std::map<std::string, std::string> variables;
    const RuleNode* node = _root.get();
    Path location;
    for (std::size_t depth = 0; depth < path.depth(); ++depth) {
        // The insert comes first so that the location is marked even when it has no rule. A
        // location without data in the future tree is passed over.
        if (walk.validated.insert(location).second && node->validate && walk.future->find(location) &&
            !walk.holds(*node->validate, location, variables)) {
            return false;
        }
        const std::string& key = path.keys()[depth];
        node = node->childFor(key, variables);
        if (!node) return true;  // no rules at or below the written location
        location = location.child(key);
    }
    return validatesBelow(walk, *node, location, std::move(variables));
}

// Follows the new data, not the rules: a rule for a child that the data lacks is never run, so
// requiring a child is up to a rule at its parent.
bool RuleSet::validatesBelow(Walk& walk, const RuleNode& node, const Path& path,
                             std::map<std::string, std::string> variables) const {
    const Node* value = walk.future->find(path);
    if (!value) return true;
    // A location already marked skips only its own rule; its children are still visited below.
    if (walk.validated.insert(path).second && node.validate && !walk.holds(*node.validate, path, variables)) {
        return false;
    }
    for (const auto& [key, child] : value->children()) {
        // A fresh copy for each child, so the key a wildcard binds for one child is not seen by
        // its siblings.
        auto scope = variables;
        const RuleNode* rules = node.childFor(key, scope);
        if (rules && !validatesBelow(walk, *rules, path.child(key), std::move(scope))) return false;
    }
    return true;
}

}  // namespace cloud::rules
