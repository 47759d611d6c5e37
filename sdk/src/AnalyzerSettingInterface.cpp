/*
 * Holds the settings a plug-in offers to the user: a common base with title and tooltip, a channel
 * choice and a list of numbers, told apart by GetType. Texts are copied on the way in, so the
 * returned pointers lead into the object's own strings and last only until those change or the
 * object goes.
 */
#include "AnalyzerSettingInterface.h"

#include <new>

namespace {
// Building a std::string from a null pointer is undefined, so null becomes empty here.
std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }
} // namespace

AnalyzerSettingInterface::AnalyzerSettingInterface() = default;

AnalyzerSettingInterface::~AnalyzerSettingInterface() = default;

AnalyzerInterfaceTypeId AnalyzerSettingInterface::GetType() const { return INTERFACE_BASE; }

void AnalyzerSettingInterface::SetTitleAndTooltip(const char* title, const char* tooltip) {
    mTitle = Text(title);
    mTooltip = Text(tooltip);
}

const char* AnalyzerSettingInterface::GetTitle() const { return mTitle.c_str(); }

const char* AnalyzerSettingInterface::GetToolTip() const { return mTooltip.c_str(); }

// Defined here together with operator delete, so both memory calls are made from this library even
// when the new or delete is written in a plug-in with its own heap.
void* AnalyzerSettingInterface::operator new(std::size_t size) { return ::operator new(size); }

void AnalyzerSettingInterface::operator delete(void* p) { ::operator delete(p); }

AnalyzerSettingInterfaceChannel::AnalyzerSettingInterfaceChannel() = default;

AnalyzerSettingInterfaceChannel::~AnalyzerSettingInterfaceChannel() = default;

AnalyzerInterfaceTypeId AnalyzerSettingInterfaceChannel::GetType() const { return INTERFACE_CHANNEL; }

// Stored as given; mNoneAllowed is not consulted.
void AnalyzerSettingInterfaceChannel::SetChannel(const Channel& channel) { mChannel = channel; }

Channel AnalyzerSettingInterfaceChannel::GetChannel() const { return mChannel; }

void AnalyzerSettingInterfaceChannel::SetSelectionOfNoneIsAllowed(bool is_allowed) {
    mNoneAllowed = is_allowed;
}

bool AnalyzerSettingInterfaceChannel::GetSelectionOfNoneIsAllowed() const { return mNoneAllowed; }

AnalyzerSettingInterfaceNumberList::AnalyzerSettingInterfaceNumberList() = default;

AnalyzerSettingInterfaceNumberList::~AnalyzerSettingInterfaceNumberList() = default;

AnalyzerInterfaceTypeId AnalyzerSettingInterfaceNumberList::GetType() const { return INTERFACE_NUMBER_LIST; }

// The order of adding is the listbox index, so the third entry has index 2. Equal numbers are kept
// as separate entries.
void AnalyzerSettingInterfaceNumberList::AddNumber(double number, const char* str, const char* tooltip) {
    mEntries.push_back(Entry{number, Text(str), Text(tooltip)});
}

// Leaves mNumber alone, so the selection survives refilling the list.
void AnalyzerSettingInterfaceNumberList::ClearNumbers() { mEntries.clear(); }

// The selection is the value itself: a value no entry holds is kept as it
// is, so that reading it back shows what was set rather than a neighbour.
void AnalyzerSettingInterfaceNumberList::SetNumber(double number) { mNumber = number; }

double AnalyzerSettingInterfaceNumberList::GetNumber() const { return mNumber; }

U32 AnalyzerSettingInterfaceNumberList::GetListboxNumbersCount() const {
    return static_cast<U32>(mEntries.size());
}

// An index past the end gives 0.0, which a real entry may hold too; compare with the count to tell
// them apart.
double AnalyzerSettingInterfaceNumberList::GetListboxNumber(U32 index) const {
    return index < mEntries.size() ? mEntries[index].number : 0.0;
}

// The pointer is good until the list changes: AddNumber may move the entries as the vector grows.
const char* AnalyzerSettingInterfaceNumberList::GetListboxString(U32 index) const {
    return index < mEntries.size() ? mEntries[index].label.c_str() : "";
}

const char* AnalyzerSettingInterfaceNumberList::GetListboxTooltip(U32 index) const {
    return index < mEntries.size() ? mEntries[index].tooltip.c_str() : "";
}
