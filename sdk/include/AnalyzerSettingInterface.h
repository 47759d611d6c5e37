// Setting interfaces: the controls of the host's settings dialog.
#pragma once

#include <string>
#include <vector>

#include "SdkTypes.h"

enum AnalyzerInterfaceTypeId : S32 {
    INTERFACE_BASE = 0,
    INTERFACE_CHANNEL = 1,
    INTERFACE_NUMBER_LIST = 2,
};

class SDK_API AnalyzerSettingInterface {
  public:
    AnalyzerSettingInterface();
    virtual ~AnalyzerSettingInterface();
    AnalyzerSettingInterface(const AnalyzerSettingInterface&) = delete;
    AnalyzerSettingInterface& operator=(const AnalyzerSettingInterface&) = delete;

    virtual AnalyzerInterfaceTypeId GetType() const;

    void SetTitleAndTooltip(const char* title, const char* tooltip);
    const char* GetTitle() const;
    const char* GetToolTip() const;

    // Interface objects are allocated and freed by the SDK library itself, so
    // a host and a plug-in built against different runtimes can share them.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

  private:
    std::string mTitle;
    std::string mTooltip;
};

class SDK_API AnalyzerSettingInterfaceChannel : public AnalyzerSettingInterface {
  public:
    AnalyzerSettingInterfaceChannel();
    ~AnalyzerSettingInterfaceChannel() override;
    AnalyzerInterfaceTypeId GetType() const override;

    void SetChannel(const Channel& channel);
    Channel GetChannel() const;
    void SetSelectionOfNoneIsAllowed(bool is_allowed);
    bool GetSelectionOfNoneIsAllowed() const;

  private:
    Channel mChannel;
    bool mNoneAllowed = false;
};

class SDK_API AnalyzerSettingInterfaceNumberList : public AnalyzerSettingInterface {
  public:
    AnalyzerSettingInterfaceNumberList();
    ~AnalyzerSettingInterfaceNumberList() override;
    AnalyzerInterfaceTypeId GetType() const override;

    void AddNumber(double number, const char* str, const char* tooltip);
    void ClearNumbers();
    // Selects the entry holding `number` (the host dialog shows that entry).
    void SetNumber(double number);
    double GetNumber() const;

    U32 GetListboxNumbersCount() const;
    double GetListboxNumber(U32 index) const;
    const char* GetListboxString(U32 index) const;
    const char* GetListboxTooltip(U32 index) const;

  private:
    struct Entry {
        double number;
        std::string label;
        std::string tooltip;
    };
    std::vector<Entry> mEntries;
    double mNumber = 0.0;
};
