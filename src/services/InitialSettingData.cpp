/*
 * Ties each JSON key of the build settings to the member of the same name, so that the generic
 * reader used by GameInitialManager::ReadSettings can fill the struct.
 */
#include "services/InitialSettingData.h"

void InitialSettingData::DeclareFields(engine::FieldList<InitialSettingData>& f) {
    using D = InitialSettingData;
    // The strings are the file format, odd spellings such as "subcription_product_ids" included.
    // Changing one makes existing files miss it, and the member then silently keeps its default. A
    // new member needs an entry here as well as its declaration, or the file cannot set it. For
    // example {"enable_gm_tool": true} changes that one flag, while android_script_pc stays
    // "build_win.bat".
    f("android_product_name", &D::android_product_name)("android_company_name", &D::android_company_name)(
        "android_bundle_id", &D::android_bundle_id)("android_build_version", &D::android_build_version)(
        "android_scripting_define_symbol", &D::android_scripting_define_symbol)(
        "android_path_export_folder", &D::android_path_export_folder)("android_path_android_sdk",
                                                                       &D::android_path_android_sdk)(
        "android_project_android_name", &D::android_project_android_name)("android_script_pc", &D::android_script_pc)(
        "android_script_mac", &D::android_script_mac)("is_banner_active", &D::is_banner_active)(
        "is_intertitial_reward_active", &D::is_intertitial_reward_active)("android_name_apk", &D::android_name_apk)(
        "ios_product_name", &D::ios_product_name)("ios_company_name", &D::ios_company_name)(
        "ios_bundle_id", &D::ios_bundle_id)("ios_build_version", &D::ios_build_version)(
        "ios_scripting_define_symbol", &D::ios_scripting_define_symbol)("ios_team_developer_id",
                                                                         &D::ios_team_developer_id)(
        "ironsrc_android_key", &D::ironsrc_android_key)("ironsrc_ios_key", &D::ironsrc_ios_key)(
        "appsflyer_dev_key", &D::appsflyer_dev_key)("appsflyer_ios_itune_app_id", &D::appsflyer_ios_itune_app_id)(
        "enable_appsflyer", &D::enable_appsflyer)("enable_log_analytics", &D::enable_log_analytics)(
        "enable_gm_tool", &D::enable_gm_tool)("consumable_product_ids", &D::consumable_product_ids)(
        "nonconsumable_product_ids", &D::nonconsumable_product_ids)("subcription_product_ids",
                                                                     &D::subcription_product_ids);
}
