// InsertionOrderedMap: a small map that keeps its entries in insertion
// order (the match model's answer table walks players and their records in
// the order they were made). Linear lookup: a match holds five players and
// a few dozen records each.
#pragma once

#include <utility>
#include <vector>

namespace quiz {

template <class Key, class Value>
class InsertionOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    Value* Find(const Key& key) {
        for (auto& e : _entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const Value* Find(const Key& key) const {
        for (const auto& e : _entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool Contains(const Key& key) const { return Find(key) != nullptr; }
    // The value of `key`, inserted at the end (default value) when absent.
    Value& GetOrAdd(const Key& key) {
        if (Value* v = Find(key)) return *v;
        _entries.emplace_back(key, Value{});
        return _entries.back().second;
    }
    // Inserts at the end; the key must be absent.
    Value& Add(const Key& key, Value value) {
        _entries.emplace_back(key, std::move(value));
        return _entries.back().second;
    }
    // The most recently inserted entry's value; the map must not be empty.
    Value& Last() { return _entries.back().second; }
    const Value& Last() const { return _entries.back().second; }

    bool Empty() const { return _entries.empty(); }
    std::size_t Size() const { return _entries.size(); }
    void Clear() { _entries.clear(); }

    auto begin() { return _entries.begin(); }
    auto end() { return _entries.end(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
};

}  // namespace quiz
