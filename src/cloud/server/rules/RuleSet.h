// The access rules of the database, as loaded from a rules file
// (RulesFile.h), and the two questions the server asks them.
//
// Reads: a read of location P is allowed when a .read rule on the way from
// the root down to P grants it (data = that rule's location). A grant
// cascades to everything below and cannot be taken back lower down; rules
// below P do not open P itself.
// Writes: a write is a list of entries (absolute path -> new node, the
// Change a put or an atomic multi-path merge makes). Every entry needs a
// .write grant on the way from the root down to its path (data = stored
// tree, newData = the tree as it would be after the whole write). Then
// every .validate rule on the way to each entry, and below it wherever the
// new value has data, must hold; locations that become empty are not
// validated (a delete passes validation; .write decides). One failing entry
// refuses the whole write. `root` always reads the stored tree; `auth` is
// null for a connection that is not signed in.
//
// Callers: ClientSession (listen, get) and the store's write check.
// Immutable after load; thread-safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/common/Node.h"
#include "cloud/server/rules/RuleNode.h"

namespace cloud::rules {

class RuleSet {
public:
    static std::shared_ptr<const RuleSet> load(const std::string& file, std::string& error);
    static std::shared_ptr<const RuleSet> parse(std::string_view text, const std::string& name, std::string& error);

    bool canRead(const nlohmann::json& auth, const Node& tree, const Path& path, std::int64_t nowMs) const;
    // What the .read rules on the way came to, by rule location. A rule's
    // outcome depends only on its location (and the variables it binds),
    // auth, the tree and now, so reads of several paths with those three
    // the same can share one memo: each rule is evaluated once (a
    // connection re-checking the listens of a room after a write).
    using ReadMemo = std::map<Path, bool>;
    bool canRead(const nlohmann::json& auth, const Node& tree, const Path& path, std::int64_t nowMs,
                 ReadMemo& memo) const;
    // Nothing when allowed, else the first refused location and why.
    std::optional<std::string> checkWrite(const nlohmann::json& auth, const Node& tree,
                                          const std::vector<std::pair<Path, Node>>& entries,
                                          std::int64_t nowMs) const;

    // Where the listens are whose read rules a change at `changed` may
    // decide differently: the listens at and below the returned location.
    // A .read rule reads its own location and below (data, child()), so a
    // change matters to the rules at its ancestors and below it: the
    // shallowest location on the way to `changed` with a .read rule, else
    // `changed` itself. The root when any .read rule looks elsewhere
    // (root, parent()).
    Path recheckScope(const Path& changed) const;

    explicit RuleSet(std::unique_ptr<RuleNode> root);

private:
    struct Walk;
    using Rule = std::optional<RuleExpression>;
    // True when `rule` (.read or .write) grants at the root, at `path` or
    // anywhere between.
    bool grantedOnTheWay(Walk& walk, const Path& path, Rule RuleNode::*rule) const;
    bool validatesAlong(Walk& walk, const Path& path) const;
    bool validatesBelow(Walk& walk, const RuleNode& node, const Path& path,
                        std::map<std::string, std::string> variables) const;

    std::unique_ptr<RuleNode> _root;
    bool _readsLookOutside = false;
};

}  // namespace cloud::rules
