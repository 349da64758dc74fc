#include "services/AnalyticService.h"

#include "platform/Log.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/sdk/EngineAnalytics.h"
#include "services/FirebaseManager.h"

#include <exception>

CADENCE_COMPONENT(AnalyticService);

AnalyticSinks SinksOf(ANALYTIC_MODULE module) {
    switch (module) {
        case ANALYTIC_MODULE::ENGINE: return {true, false, false};
        case ANALYTIC_MODULE::FIREBASE: return {false, true, false};
        case ANALYTIC_MODULE::APPSFLYER: return {false, false, true};
        // These values differ only in their Facebook part and share a row, since AnalyticSinks has
        // no Facebook flag.
        case ANALYTIC_MODULE::ENGINE_FIREBASE:
        case ANALYTIC_MODULE::ENGINE_FACEBOOK_FIREBASE:
        case ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER: return {true, true, false};
        case ANALYTIC_MODULE::ENGINE_APPFLYER:
        case ANALYTIC_MODULE::ENGINE_APPFLYER_FACEBOOK: return {true, false, true};
        case ANALYTIC_MODULE::ENGINE_FACEBOOK: return {false, false, false};
        case ANALYTIC_MODULE::ALL:
        case ANALYTIC_MODULE::FACEBOOK:
        case ANALYTIC_MODULE::ENGINE_FIREBASE_APPSFLYER:
        default: return {true, true, true};
    }
}

std::string AnalyticValueText(const AnalyticValue& v) {
    return engine::sdk::ParamText(v, "True", "False");
}

std::string AnalyticService::ValidateFirebaseName(const std::string& text) {
    std::string out = text;
    // "level-up now" becomes "level_up_now"; other characters stay as they are.
    for (char& c : out)
        if (c == ' ' || c == '-') c = '_';
    return out;
}

void AnalyticService::LogEvent(const std::string& customEventName, const AnalyticParams& eventData,
                               ANALYTIC_MODULE type) {
    Send(customEventName, &eventData, type);
}

void AnalyticService::LogEvent(const std::string& customEventName, ANALYTIC_MODULE type) {
    Send(customEventName, nullptr, type);
}

void AnalyticService::OnAnalyticLogEvent(const CustomEvent& e) {
    LogEvent(e.eventName, e.eventParams, ANALYTIC_MODULE::ALL_EXCLUDE_APPSFLYER);
}

void AnalyticService::Send(const std::string& name, const AnalyticParams* eventData, ANALYTIC_MODULE type) {
    // The switch comes before the echo, so a disabled service logs nothing either.
    if (!isEnableAnalytics) return;
    if (isShowDebugLog) {
        engine::Debug::Log("==========EVENT NAME: " + name + "=========");
        if (eventData) {
            const std::string stars(72, '*');
            engine::Debug::Log(stars);
            for (auto& [k, v] : *eventData)
                engine::Debug::Log("PARA NAME: " + k + " - PARA VALUE: " + AnalyticValueText(v));
            engine::Debug::Log(stars);
        }
    }
    AnalyticSinks s = SinksOf(type);
    if (s.engine) EngineLogEvent(name, eventData);
    if (s.firebase) FirebaseLogEvent(name, eventData);
    if (s.appsflyer) AppsFlyerLogEvent(name, eventData);
}

void AnalyticService::EngineLogEvent(const std::string& name, const AnalyticParams* eventData) {
    engine::sdk::EngineAnalytics::CustomEvent(name, eventData ? *eventData : AnalyticParams{});
}

void AnalyticService::FirebaseLogEvent(const std::string& name, const AnalyticParams* eventData) {
    FirebaseManager* fm = FirebaseManager::Instance();
    // Before Firebase analytics is on (or when it never comes up) events are dropped, not queued.
    if (!fm->IsFirebaseAnalyticInitSuccess()) return;
    // Only the event name is cleaned here; FirebaseManager::LogEvent does the same for the
    // parameter keys.
    std::string validName = ValidateFirebaseName(name);
    if (!eventData || eventData->empty()) fm->LogEvent(validName);
    else fm->LogEvent(validName, *eventData);
}

void AnalyticService::AppsFlyerLogEvent(const std::string& name, const AnalyticParams* eventData) {
    // AppsFlyerService::Init sets this flag near the end of its start-up sequence.
    if (!isInitAppFlyerSuccess) return;
    // Both forms are guarded: an SDK failure must never leave the analytics call.
    if (eventData) {
        // The buffer is a member shared by successive events, so the last event's pairs must go
        // first.
        paraConvert.clear();
        for (auto& [k, v] : *eventData) paraConvert.emplace_back(k, AnalyticValueText(v));
        try {
            engine::sdk::AppsFlyer::trackRichEvent(name, paraConvert);
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("AF TrackRichEvent messageError: ") + e.what());
        }
    } else {
        try {
            engine::sdk::AppsFlyer::trackRichEvent(name, {{"test", "test"}});
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("AF TrackRichEvent messageError: ") + e.what());
        }
    }
}

void AnalyticService::FacebookLogEvent(const std::string&, const AnalyticParams*) {}
