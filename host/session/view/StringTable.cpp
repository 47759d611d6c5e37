/*
 * Stores each distinct text, and each distinct list of texts, once and hands out its place as a
 * U32 index, so adding an equal one again returns the index it already has.
 */
#include "host/session/view/ReportModel.h"

#include <functional>

namespace vornak::view {

U32 StringTable::Add(const std::string& text) {
    const auto found = mIndex.find(text);
    if (found != mIndex.end()) return found->second;
    const auto index = static_cast<U32>(mStrings.size());
    mStrings.push_back(text);
    mIndex.emplace(text, index);
    return index;
}

U32 StringTable::AddList(const std::vector<std::string>& texts) {
    std::vector<U32> list;
    list.reserve(texts.size());
    // The texts are added first, so lists are compared by their indexes; order and repeats count.
    for (const std::string& text : texts)
        list.push_back(Add(text));
    const auto found = mListIndex.find(list);
    if (found != mListIndex.end()) return found->second;
    const auto index = static_cast<U32>(mLists.size());
    // Copied here because the next line moves the list away.
    mLists.push_back(list);
    mListIndex.emplace(std::move(list), index);
    return index;
}

std::size_t StringTable::ListHash::operator()(const std::vector<U32>& list) const {
    std::size_t hash = list.size();
    for (U32 value : list)
        hash = hash * 1000003u ^ std::hash<U32>{}(value);
    return hash;
}

} // namespace vornak::view
