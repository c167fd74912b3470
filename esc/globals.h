#pragma once
// The script globals: an ordered table of unique names. Copies share the table until one
// of them changes it, so a host call can work on a copy and keep it only on success.

#include "esc/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace esc {

class Globals {
public:
    Globals();

    const Value* find(std::string_view name) const;
    // The entry of name, created void when missing; a replacement keeps the first position.
    Value& slot(std::string_view name);
    void set(std::string_view name, Value v) { slot(name) = std::move(v); }
    std::size_t size() const { return d_->entries.size(); }
    const std::string& name(std::size_t i) const { return d_->entries[i].first; }
    const Value& value(std::size_t i) const { return d_->entries[i].second; }
    void clear();
    // A number no other table has had in this process, a copy included. Entries are only
    // ever added at the end, so a (identity, position) pair names one entry for good.
    std::uint64_t identity() const { return d_->identity; }
    std::size_t position(std::string_view name) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    struct Data {
        Data();
        Data(const Data& other);
        std::vector<std::pair<std::string, Value>> entries;
        std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;
        std::uint64_t identity;
    };
    std::shared_ptr<Data> d_;
};

} // namespace esc
