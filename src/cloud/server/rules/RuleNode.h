// One location of the rules tree: its .read, .write and .validate rules, its
// named children and at most one $wildcard child (which matches any key
// without a named child of its own and binds the key to its $name).
//
// Built by RulesFile, walked by RuleSet. A value type (move only).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cloud/server/rules/RuleExpression.h"

namespace cloud::rules {

struct RuleNode {
    std::optional<RuleExpression> read;
    std::optional<RuleExpression> write;
    std::optional<RuleExpression> validate;
    std::map<std::string, std::unique_ptr<RuleNode>> children;
    std::string wildcardName;                // "$uid"; empty when none
    std::unique_ptr<RuleNode> wildcard;

    // The rules for child `key`, binding a wildcard's variable; nullptr
    // when no rule below this location covers the key.
    const RuleNode* childFor(const std::string& key, std::map<std::string, std::string>& variables) const {
        if (const auto it = children.find(key); it != children.end()) return it->second.get();
        if (!wildcard) return nullptr;
        variables[wildcardName] = key;
        return wildcard.get();
    }
};

}  // namespace cloud::rules
