/*
 * Sets up the program-wide state, opening a settings store itself when the caller hands over none.
 */
#include "core/app.h"

namespace tw {

App::App(Host& host, const EditionProfile& edition, std::unique_ptr<SettingsStore> settings)
    : edition_(&edition),
      host_(&host),
      settings_(settings ? std::move(settings) : openSettingsStore(std::nullopt)),
      messenger_(host, {}, std::string(ProgramTitle)) {}

App::~App() = default;

}  // namespace tw
