// Lookups in the lists of resources that the server and the models keep: pointers to objects
// with a public `id`, plain (a list that borrows) or std::unique_ptr (a list that owns), where
// the first match wins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx::graphics {

template <typename List>
auto FirstWithID(List& list, uint32_t id) {
    return std::find_if(list.begin(), list.end(),
                        [id](const auto& item) { return item->id == id; });
}

// The first object with that identifier, or null; the list keeps it.
template <typename List>
auto* FindByID(const List& list, uint32_t id) {
    const auto it = FirstWithID(list, id);
    return it == list.end() ? nullptr : std::to_address(*it);
}

// Drops the first entry with that identifier from the list: an object the list borrows lives
// on, one it owns is destroyed.
template <typename T>
bool UnlinkFirst(std::vector<T>& list, uint32_t id) {
    const auto it = FirstWithID(list, id);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace kx::graphics
