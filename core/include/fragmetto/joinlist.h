// The join list's commands over its entries and their selection, whatever an entry holds: the
// window keeps each path's bytes beside its shown text, the tests plain strings. `selected` has
// one flag per entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace fragmetto {

// Every selected entry moves up by one place, passing the entry above it, which ends unselected;
// a run of selected entries moves as a block and keeps its order. Nothing happens (false) unless
// an entry is selected, there are at least two, and the first is not selected.
template <typename Entry>
bool MoveSelectionUp(std::vector<Entry>& entries, std::vector<bool>& selected)
{
    if (entries.size() < 2 || selected.size() != entries.size() || selected.front() ||
        std::find(selected.begin(), selected.end(), true) == selected.end())
        return false;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!selected[i]) continue;
        std::swap(entries[i], entries[i - 1]);
        selected[i] = false;
        selected[i - 1] = true;
    }
    return true;
}

// The same downwards: nothing happens unless an entry is selected, there are at least two, and
// the last is not selected.
template <typename Entry>
bool MoveSelectionDown(std::vector<Entry>& entries, std::vector<bool>& selected)
{
    if (entries.size() < 2 || selected.size() != entries.size() || selected.back() ||
        std::find(selected.begin(), selected.end(), true) == selected.end())
        return false;
    for (std::size_t i = entries.size() - 1; i-- > 0;) {
        if (!selected[i]) continue;
        std::swap(entries[i], entries[i + 1]);
        selected[i] = false;
        selected[i + 1] = true;
    }
    return true;
}

// Removes every selected entry; the others keep their order and end unselected. True when an
// entry was removed.
template <typename Entry>
bool RemoveSelected(std::vector<Entry>& entries, std::vector<bool>& selected)
{
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i >= selected.size() || !selected[i]) kept.push_back(std::move(entries[i]));
    const bool removed = kept.size() != entries.size();
    entries = std::move(kept);
    selected.assign(entries.size(), false);
    return removed;
}

}  // namespace fragmetto
