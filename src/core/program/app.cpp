#include "core/program/app.h"

#include "locale/locale.h"

namespace tw {

App::App(Host& host, const EditionProfile& edition, std::unique_ptr<SettingsStore> settings)
    : edition_(&edition),
      host_(&host),
      settings_(settings ? std::move(settings) : openSettingsStore(std::nullopt)),
      messenger_(host, {}, std::string(ProgramTitle)) {
  // Until start-up has loaded the language, messages read "KEY: arguments". A loaded language
  // file answers every key itself, with "#UNDEFINED#" for one it lacks, even when it has no
  // entries at all.
  messenger_.setFormatter([this](std::string_view key, const MessageArgs& args) {
    if (!language.TheLocale) return Messenger::plainText(key, args);
    return GetMsg(*language.TheLocale, key, args);
  });
}

App::~App() = default;

}  // namespace tw
