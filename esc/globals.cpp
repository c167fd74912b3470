/*
 * Keeps entries in insertion order with an index from name to position, and clones a shared table
 * before handing out a writable entry.
 */
#include "esc/globals.h"

#include <atomic>

namespace esc {

namespace {
std::atomic<std::uint64_t> tablesMade{0};
}

Globals::Data::Data() : identity(++tablesMade) {}

// A clone can grow differently, with another name at the same position, so it must not keep the
// source's identity.
Globals::Data::Data(const Data& other) : entries(other.entries), index(other.index), identity(++tablesMade) {}

Globals::Globals() : d_(std::make_shared<Data>()) {}

const Value* Globals::find(std::string_view name) const
{
    const auto it = d_->index.find(name);
    return it == d_->index.end() ? nullptr : &d_->entries[it->second].second;
}

Value& Globals::slot(std::string_view name)
{
    if (d_.use_count() > 1)
        d_ = std::make_shared<Data>(*d_);
    const auto it = d_->index.find(name);
    if (it != d_->index.end())
        return d_->entries[it->second].second;
    // The size equals the new entry's position only until the entry is added.
    d_->index.emplace(std::string(name), d_->entries.size());
    d_->entries.emplace_back(std::string(name), Value());
    return d_->entries.back().second;
}

std::size_t Globals::position(std::string_view name) const
{
    const auto it = d_->index.find(name);
    return it == d_->index.end() ? npos : it->second;
}

void Globals::clear()
{
    d_ = std::make_shared<Data>();
}

} // namespace esc
