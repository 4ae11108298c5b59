// Reads a rules file, {"rules": {...}}, into a RuleNode tree.
//
// The file is JSON. Inside "rules", a key is ".read", ".write" or
// ".validate" (true, false or an expression string, see RuleExpression.h),
// ".indexOn" (accepted and ignored: the database has no indexes), a
// "$name" wildcard (one per level) or a child key; every other value is an
// object of the same shape. Everything else is an error, reported as
//   FILE:LINE:COLUMN: message
// (lines and columns from 1, columns in bytes), pointing into the
// expression text for expression errors. The first error stops the load.
//
// Callers: RuleSet::load / RuleSet::parse. No I/O beyond reading the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cloud/server/rules/RuleNode.h"

namespace cloud::rules {

class RulesFile {
public:
    // The rules tree of `text`, or nullptr with `error` set. `name` is the
    // file name used in messages.
    static std::unique_ptr<RuleNode> parse(std::string_view text, const std::string& name, std::string& error);
    static std::unique_ptr<RuleNode> load(const std::string& file, std::string& error);
};

}  // namespace cloud::rules
