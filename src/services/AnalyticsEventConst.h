/*
 * Gives the analytics code one shared spelling for each event name, as compile-time strings that
 * need no object. Passed to AnalyticService::LogEvent, a constant converts to std::string and goes
 * to the sinks as its text. The texts hold only lower-case letters and underscores, so
 * ValidateFirebaseName leaves them unchanged.
 */
#pragma once
// The catalogue of analytics event names.
struct AnalyticsEventConst {
    // Analytics reports group events by this text, so changing a literal starts a new event there,
    // while renaming the identifier alone changes nothing that is sent.
    static constexpr const char* song_start = "song_start";
    static constexpr const char* song_end = "song_end";
    static constexpr const char* song_result = "song_result";
    static constexpr const char* song_fail = "song_fail";
    static constexpr const char* tutorial = "tutorial";
    static constexpr const char* tutorial_start = "tutorial_start";
    static constexpr const char* tutorial_finish = "tutorial_finish";
    // The identifier differs from the text here: the event name is "button_click".
    static constexpr const char* ubutton_clickid = "button_click";
    static constexpr const char* share = "share";
    static constexpr const char* item_buy = "item_buy";
    static constexpr const char* currency_income = "currency_income";
    static constexpr const char* item_usage = "item_usage";
    static constexpr const char* iap_click = "iap_click";
    static constexpr const char* status_change = "status_change";
    static constexpr const char* level_up = "level_up";
    static constexpr const char* videoads_show = "videoads_show";
    static constexpr const char* videoads_finish = "videoads_finish";
    static constexpr const char* videoads_click = "videoads_click";
    static constexpr const char* fullads_show = "fullads_show";
    static constexpr const char* fullads_finish = "fullads_finish";
    static constexpr const char* fullads_click = "fullads_click";
    static constexpr const char* bannerads_show = "bannerads_show";
    static constexpr const char* bannerads_click = "bannerads_click";
    static constexpr const char* fullads_request = "fullads_request";
    // At 22 characters this is the longest name, within Firebase's limit of 40.
    static constexpr const char* fullads_request_finish = "fullads_request_finish";
    static constexpr const char* fullads_request_fail = "fullads_request_fail";
    static constexpr const char* fullads_user_all_show = "fullads_user_all_show";
    static constexpr const char* fullads_enter = "fullads_enter";
    static constexpr const char* fullads_fail_load = "fullads_fail_load";
    static constexpr const char* videoads_enter = "videoads_enter";
    static constexpr const char* videoads_fail_load = "videoads_fail_load";
    static constexpr const char* videoads_end = "videoads_end";
};
