// Applies one write to an in-memory tree: the write semantics of the
// database in one place, without I/O.
//
// Put: resolve server values against the stored node, normalise (Node.h),
// check the transaction hash (the stored node's hash must equal it, "" for
// an empty location), then overwrite. Merge: every relative path is parsed
// and checked, overlapping paths ("a" and "a/b") are refused, each value is
// resolved against its own stored node and normalised, and only when all of
// them are valid are they applied together, so a merge is atomic.
//
// A request's access check (WriteRequest::authorize) sees the prepared
// entries before anything is applied, and before a transaction's hash is
// compared, so a refused write reveals nothing about the stored data.
//
// Callers: EmbeddedStore (live writes, and undoing those the journal could
// not store). On failure the tree is unchanged.
#pragma once

#include <cstdint>

#include "cloud/common/TreeLimits.h"
#include "cloud/server/Store.h"

namespace cloud {

class TreeWriter {
public:
    explicit TreeWriter(TreeLimits limits) : _limits(limits) {}

    struct Outcome {
        WriteResult result;
        Change change;  // empty entries when nothing was applied
        // What the change overwrote, to undo it: applying these in reverse
        // order restores the tree exactly (a leaf written below is kept whole).
        std::vector<std::pair<Path, Node>> undo;
    };

    Outcome apply(Node& tree, const WriteRequest& request, std::int64_t nowMs) const;

    // Applies the entries of a change (journal replay).
    static void applyChange(Node& tree, const Change& change);
    // Restores what an applied change overwrote (Outcome::undo).
    static void undo(Node& tree, const std::vector<std::pair<Path, Node>>& undo);

private:
    Outcome applyPut(Node& tree, const WriteRequest& request, std::int64_t nowMs) const;
    Outcome applyMerge(Node& tree, const WriteRequest& request, std::int64_t nowMs) const;
    bool prepare(const Node& tree, const Path& path, nlohmann::json value, std::int64_t nowMs, Node& out,
                 std::string& error) const;

    TreeLimits _limits;
};

}  // namespace cloud
