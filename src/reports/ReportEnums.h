#pragma once
// The three enumerations of the report classes, as named constants. Values are held and passed as
// 32-bit integers; the classes store whatever value they are given.
#include <cstdint>

namespace brenmoor254::reports {

namespace ReportParameterDataType {
inline constexpr int32_t rpdtNumber = 1;
inline constexpr int32_t rpdtDateTime = 2;
inline constexpr int32_t rpdtText = 3;
inline constexpr int32_t rpdtBoolean = 4;
inline constexpr int32_t rpdtCurrency = 5;
inline constexpr int32_t rpdtDate = 6;
inline constexpr int32_t rpdtUnknown = 7;
inline constexpr int32_t rpdtSQL = 8;
}  // namespace ReportParameterDataType

namespace ReportPageInstanceStatus {
inline constexpr int32_t rpisActive = 1;
inline constexpr int32_t rpisPaused = 2;
inline constexpr int32_t rpisDeleted = 3;
inline constexpr int32_t rpisNotConfigured = 4;
}  // namespace ReportPageInstanceStatus

namespace ReportStatusEnum {
inline constexpr int32_t rsRepStatusActive = 1;
inline constexpr int32_t rsRepStatusPaused = 2;
inline constexpr int32_t rsRepStatusDeleted = 3;
inline constexpr int32_t rsRepStatusUnknown = 99;
}  // namespace ReportStatusEnum

}  // namespace brenmoor254::reports
