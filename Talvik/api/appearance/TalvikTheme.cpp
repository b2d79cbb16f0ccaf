/*
 * Supplies the built-in theme's fixed colours, most of them parsed from hexadecimal text on each
 * call, so nothing is cached or shared between threads.
 */
#include "Talvik/api/appearance/TalvikTheme.hpp"

#include "Talvik/api/appearance/HexColor.hpp"

namespace talvik {

namespace {

// The text is always present here, so the parser returns a colour even for a malformed string. The
// callers that dereference the result directly depend on that.
ThemeColor hex(const char* text) { return colorFromHexString(std::string(text)); }

}  // namespace

ThemeColor TalvikTheme::background() const { return hex("#FFFFFF"); }
ThemeColor TalvikTheme::botMessageBackground() const { return hex("#F1F4F8"); }
ThemeColor TalvikTheme::botMessageText() const { return hex("#232F41"); }
// The six-digit form carries no alpha, so the translucency is applied afterwards.
ThemeColor TalvikTheme::buttonOutline() const { return hex("#000000")->withAlpha(0.08); }
ThemeColor TalvikTheme::buttonText() const { return hex("#000000"); }
ThemeColor TalvikTheme::chatLogElements() const { return hex("#727272"); }
ThemeColor TalvikTheme::navBarBackground() const { return hex("#445265"); }
ThemeColor TalvikTheme::inputBackground() const { return hex("#F4F7FA"); }
ThemeColor TalvikTheme::inputText() const { return hex("#0C141F"); }
ThemeColor TalvikTheme::userMessageBackground() const { return hex("#0069FF"); }
ThemeColor TalvikTheme::buttonSelectedBackground() const { return hex("#000000")->withAlpha(0.18); }
ThemeColor TalvikTheme::defaultShadow() const { return ui::Color::black().withAlpha(0.08); }
ThemeColor TalvikTheme::maintenanceHeaderBackground() const { return hex("#F9EF94"); }

}  // namespace talvik
