/*
 * Maps tag codes 0 to 63 to names through a fixed table indexed by code, where empty entries mark
 * codes without a name.
 */
#include "swf/tag_catalogue.h"

// Position is the code: a missing or extra entry would shift the name of every later code.
const std::array<std::string_view, TagCatalogue::kSize> TagCatalogue::kNames = {
    "End",               "ShowFrame",          "DefineShape",      "FreeCharacter",
    "PlaceObject",       "RemoveObject",       "DefineBitsJPEG",   "DefineButton",
    "JPEGTables",        "SetBackgroundColor", "DefineFont",       "DefineText",
    "DoAction",          "DefineFontInfo",     "DefineSound",      "StartSound",
    "",                  "DefineButtonSound",  "SoundStreamHead",  "SoundStreamBlock",
    "DefineBitsLossless", "DefineBitsJPEG2",   "DefineShape2",     "DefineButtonCXForm",
    "Protect",           "",                   "PlaceObject2",     "",
    "RemoveObject2",     "",                   "",                 "",
    "DefineShape3",      "DefineText2",        "DefineButton2",    "DefineBitsJPEG3",
    "DefineBitsLossless2", "DefineEditText",   "DefineMovie",      "DefineSprite",
    "NameCharacter",     "SerialNumber",       "GeneratorText",    "FrameLabel",
    "",                  "SoundStreamHead2",   "DefineMorphShape", "",
    "DefineFont2",       "TemplateCommand",    "",                 "Generator3",
    "ExternalFont",      "",                   "",                 "",
    "ExportAssets",      "ImportAssets",       "EnableDebugger",   "MX0",
    "MX1",               "MX2",                "MX3",              "MX4",
};

// Codes outside 0..63, negative ones included, get an empty name just as unnamed codes do, so
// callers cannot tell the two apart.
std::string_view TagCatalogue::name(int code) {
  return code >= 0 && code < kSize ? kNames[code] : std::string_view{};
}
