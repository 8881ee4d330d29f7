// The system's status words: literal Chinese texts shared by the automation, recognition, the store, the
// workbook, the worker and the window. They are stored in files and shown to users, so they never change.
#pragma once

namespace varnholt {

// What one lookup found.
inline constexpr const char* PERSON_CAPTURED = "个人资料已截图";
inline constexpr const char* GROUP_ONLY = "群资料，非个人QQ";
inline constexpr const char* NOTHING_FOUND = "未找到相关资料";
inline constexpr const char* LOOKUP_FAILED = "查询失败";

// What recognition made of one card.
inline constexpr const char* CARD_DONE = "已完成";
inline constexpr const char* CARD_PARTLY_CONFIRMED = "部分确认";
inline constexpr const char* CARD_NEEDS_REVIEW = "待人工复核";
inline constexpr const char* CARD_NOT_RECOGNISED = "未识别";

// What recognition made of one badge.
inline constexpr const char* BADGE_CONFIRMED = "已确认";
inline constexpr const char* BADGE_REVIEW = "待复核";
inline constexpr const char* BADGE_UNKNOWN = "未知";

}  // namespace varnholt
