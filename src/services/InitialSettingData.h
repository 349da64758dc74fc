#pragma once
// The build settings ("BuildGame/BuildSetting.json"): one JSON object whose keys are these fields.
// A missing key keeps the default here; a key not listed is ignored.
#include "platform/Serialize.h"

#include <string>
#include <vector>

struct InitialSettingData {
    std::string android_product_name;
    std::string android_company_name;
    std::string android_bundle_id;
    std::string android_build_version;
    std::string android_scripting_define_symbol = "RECEIPT_VALIDATION;SUBSCRIPTION_MANAGER";
    std::string android_path_export_folder;
    std::string android_path_android_sdk;
    std::string android_project_android_name = "BuildGame";
    std::string android_script_pc = "build_win.bat";
    std::string android_script_mac = "build_mac.bash";
    bool is_banner_active = true;
    bool is_intertitial_reward_active = true;
    std::string android_name_apk;
    std::string ios_product_name;
    std::string ios_company_name;
    std::string ios_bundle_id;
    std::string ios_build_version = "1.0.0";
    std::string ios_scripting_define_symbol = "RECEIPT_VALIDATION;SUBSCRIPTION_MANAGER";
    std::string ios_team_developer_id;
    std::string ironsrc_android_key;  // secret: never logged in full
    std::string ironsrc_ios_key;      // secret
    std::string appsflyer_dev_key;    // secret
    std::string appsflyer_ios_itune_app_id;
    bool enable_appsflyer = true;
    bool enable_log_analytics = true;
    bool enable_gm_tool = false;
    std::vector<std::string> consumable_product_ids;  // empty when the file has none
    std::vector<std::string> nonconsumable_product_ids;
    std::vector<std::string> subcription_product_ids;

    static void DeclareFields(engine::FieldList<InitialSettingData>& f);
};
