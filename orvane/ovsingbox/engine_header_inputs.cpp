/*
 * Reads the shared language, theme and engine objects on each call and keeps no copy, so a change
 * shows at the next read.
 */
#include "orvane/ovsingbox/engine_header_inputs.h"

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/ovsingbox/ov_sing_box_mac_os.h"
#include "orvane/utils/ov_language_utils.h"

namespace ov {

QString EngineHeaderInputs::languageTag() const { return OVLanguageUtils::shared().currentLanguage(); }

bool EngineHeaderInputs::isDarkMode() const { return OVThemeManager::shared().isDarkMode(); }

QString EngineHeaderInputs::adagent() const { return OVSingBoxMacOS::shared().adagent(); }

}  // namespace ov
