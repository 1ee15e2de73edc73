// zirks: the game in a window.

#include "app/Failures.h"
#include "autoplay/Bot.h"
#include "game/Game.h"
#include "hosts/sdl/SdlHost.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <optional>

namespace {

constexpr int NoWindow = 1;
constexpr int BadUsage = 2;

} // namespace

int main(int argc, char** argv) {
    using namespace zirks;

    CLI::App cli{"Zirks: steer the falling capsules, line up four of a colour and clear "
                 "the zirks from the bottle.\n"
                 "Keys: Left and Right move, Up turns, Space drops one row, Down drops the "
                 "capsule all the way, Esc quits. Alt+Enter or F11 switches to the full "
                 "screen and back.",
                 "zirks"};
    hosts::sdl::WindowOptions window;
    bool demo = false;
    int level = 1;
    cli.add_option("--scale", window.Scale,
                   "window size in multiples of 320 x 240 (default: 960 x 720, or less to "
                   "fit the desktop)")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    cli.add_flag("--fullscreen", window.Fullscreen, "start in the full screen");
    cli.add_option("--level", level, "start at this level, 1 to 32 (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, 32));
    cli.add_flag("--demo", demo, "let the computer play; any key ends the demo");
    cli.set_version_flag("--version", std::string("zirks ") + ZIRKS_VERSION);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return cli.exit(success);
    } catch (const CLI::ParseError& error) {
        std::cerr << "zirks: " << error.what() << "\n\n" << cli.help();
        return BadUsage;
    }

    return app::RunReportingFailures("zirks", std::cerr, [&] {
        std::optional<hosts::sdl::SdlHost> host;
        try {
            host.emplace(window);
        } catch (const hosts::sdl::WindowError& error) {
            std::cerr << "zirks: cannot open a window: " << error.what() << "\n";
            return NoWindow;
        }

        std::optional<autoplay::BotHost> bot;
        if (demo)
            bot.emplace(*host, true);
        Game game(bot ? static_cast<platform::Host&>(*bot) : *host);
        game.StartingLevel = static_cast<std::int16_t>(level);
        host->AttachScreen(game.TheScreen);
        if (bot)
            bot->Watch(game);
        try {
            game.Run();
        } catch (const platform::ProgramEnd&) {
            // However the game ended, the window closes and the desktop is as it was.
        }
        return 0;
    });
}
