// Lookups in the lists of resources that the server and the models keep: pointers to objects
// with a public `id`, where the first match wins.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kx::graphics {

template <typename List>
auto FirstWithID(List& list, uint32_t id) {
    return std::find_if(list.begin(), list.end(),
                        [id](const auto* item) { return item->id == id; });
}

template <typename T>
T* FindByID(const std::vector<T*>& list, uint32_t id) {
    const auto it = FirstWithID(list, id);
    return it == list.end() ? nullptr : *it;
}

// Drops the first entry with that identifier from the list; the object itself lives on.
template <typename T>
bool UnlinkFirst(std::vector<T*>& list, uint32_t id) {
    const auto it = FirstWithID(list, id);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace kx::graphics
