/*
 * Gathers the page's wording and pad masks from the shared tables into one JSON object and returns
 * it as compact text. The endings table drives both `endings` and `titles`, keyed by the same
 * names, so an entry added there reaches the page without a change here.
 */
#include "app/common/PageWords.h"

#include "hosts/common/PanelButtons.h"
#include "platform/Endings.h"
#include "saved/EndingWords.h"

#include <nlohmann/json.hpp>

namespace zirks::app {

std::string PageWordsJson(const std::vector<std::string>& gameKeys) {
    using hosts::PanelMask;
    using hosts::PanelMove;
    // Starts as an explicit array, as the objects below do, because a default json value is null
    // and would be written so if nothing were added.
    nlohmann::json columns = nlohmann::json::array();
    for (std::string_view column : saved::BestColumns)
        columns.push_back(column);
    nlohmann::json endings = nlohmann::json::object();
    nlohmann::json titles = nlohmann::json::object();
    for (const platform::EndingName& ending : platform::EndingNames) {
        endings[ending.Name] = saved::EndWordsNamed(ending.Name);
        // An ending without its own title gets no entry; `otherTitle` carries the usual one.
        if (const auto title = saved::OwnEndTitle(ending.Reason))
            titles[ending.Name] = *title;
    }
    return nlohmann::json{{"columns", columns},
                          {"endings", endings},
                          {"titles", titles},
                          {"otherTitle", saved::UsualEndTitle},
                          {"pads",
                           {{"press", PanelMask(PanelMove::Press)},
                            {"back", PanelMask(PanelMove::Back)},
                            {"again", PanelMask(PanelMove::Again)},
                            {"earlier", PanelMask(PanelMove::Earlier)},
                            {"later", PanelMask(PanelMove::Later)}}},
                          {"gameKeys", gameKeys}}
        .dump();
}

} // namespace zirks::app
