// The user-interface language. Catalogues are Qt .qm files named after the
// language code in the "lang" folder beside the program ("ru.qm"); a code
// without a catalogue leaves the built-in (English) texts.
#pragma once

#include <string>

// Hands LoadLanguage to the settings core, so LoadConfig switches the
// catalogue. Safe before the application object exists: the catalogue is
// then installed when TKtApplication is created.
void InstallLanguageHook();

// Loads the catalogue of `code` without retranslating open windows (they
// keep their texts until the next switch); true when a catalogue was found.
bool LoadLanguage(const std::string& code);

// Loads the catalogue of `code` and retranslates every open window at once.
bool SwitchLanguage(const std::string& code);

// The catalogue file a code selects; empty for a code that cannot name one.
std::string LanguageCatalogueFile(const std::string& code);

// Installs a catalogue loaded before the application object existed.
void InstallPendingTranslation();

// Drops the catalogue; the application object calls it as it goes away.
void ReleaseTranslation();
