// The edit controller: parameter descriptions and conversions, the
// controller's side of the state, and the host's handler that edits go to.
#pragma once

#include "vst3/api/processor.h"

namespace vst3 {

class IPlugView;

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;  // 0 continuous, n: n + 1 values
    ParamValue defaultNormalizedValue;
    int32 unitId;     // kRootUnitId
    int32 flags;      // ParameterFlags
};
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788 && sizeof(ParameterInfo) == 792);

constexpr int32 kRootUnitId = 0;

// Flags of IComponentHandler::restartComponent.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
};

// The host's side: an edit from the plug-in's own view is bracketed by
// beginEdit and endEdit; the host then sends the values to the processor.
class IComponentHandler : public FUnknown {
public:
    virtual tresult VST3_API beginEdit(ParamID id) = 0;                                // slot 3
    virtual tresult VST3_API performEdit(ParamID id, ParamValue valueNormalized) = 0;  // slot 4
    virtual tresult VST3_API endEdit(ParamID id) = 0;                                  // slot 5
    virtual tresult VST3_API restartComponent(int32 flags) = 0;                        // slot 6
    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

protected:
    ~IComponentHandler() = default;
};

class IEditController : public IPluginBase {
public:
    virtual tresult VST3_API setComponentState(IBStream* state) = 0;                                        // slot 5
    virtual tresult VST3_API setState(IBStream* state) = 0;                                                 // slot 6
    virtual tresult VST3_API getState(IBStream* state) = 0;                                                 // slot 7
    virtual int32 VST3_API getParameterCount() = 0;                                                         // slot 8
    virtual tresult VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;                   // slot 9
    virtual tresult VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;  // 10
    virtual tresult VST3_API getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) = 0;   // 11
    virtual ParamValue VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;         // slot 12
    virtual ParamValue VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;              // slot 13
    virtual ParamValue VST3_API getParamNormalized(ParamID id) = 0;                                         // slot 14
    virtual tresult VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;                          // slot 15
    virtual tresult VST3_API setComponentHandler(IComponentHandler* handler) = 0;                           // slot 16
    virtual IPlugView* VST3_API createView(FIDString name) = 0;                                             // slot 17
    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

protected:
    ~IEditController() = default;
};

// The view name createView is asked for.
constexpr const char* kEditorViewName = "editor";

}  // namespace vst3
