/*
 * Defines the four shared banner sizes, each built from its name string alone.
 */
#include "ads/AdsProvider.h"

const AdsBannerSize AdsBannerSize::BANNER{std::string("BANNER")};
const AdsBannerSize AdsBannerSize::LARGE{std::string("LARGE")};
const AdsBannerSize AdsBannerSize::RECTANGLE{std::string("RECTANGLE")};
const AdsBannerSize AdsBannerSize::SMART{std::string("SMART")};
