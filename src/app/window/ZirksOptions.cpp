/*
 * Declares the command line with CLI11 and turns it into a ZirksOptions. The constructor ties the
 * options to members of the command object, so parsing writes straight into them, and Parse then
 * checks what CLI11's own checks cannot and hands out a copy. A failed Parse gives no options,
 * only an exit status, after the explanation has been printed. OptionNames reads the same
 * declarations, so it cannot drift from what is parsed.
 */
#include "app/window/ZirksOptions.h"

#include "app/common/LevelOption.h"
#include "base/Quote.h"

#include <ostream>

namespace zirks::app {

ZirksCommand::ZirksCommand()
    : cli_{"Zirks: steer the falling capsules, line up four of a colour and clear "
           "the zirks from the bottle.\n"
           "Keys: Left and Right move, Up turns, Space drops one row, Down drops the "
           "capsule all the way, Esc quits, Pause pauses. Alt+Enter or F11 switches to "
           "the full screen and back. Settings: ~/.config/zirks/zirks.conf (see zirks(6)).",
           "zirks"} {
    // CLI11 keeps references to these fields, which is why the command cannot be copied: a copy's
    // parser would write into the first object.
    ZirksOptions& o = options_;
    // The range applies to a given value only; without the option, Scale stays 0.
    cli_.add_option("--scale", o.Scale,
                    "window size in multiples of 320 x 240 (default: 960 x 720, or less to "
                    "fit the desktop)")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    cli_.add_flag("--fullscreen", o.Fullscreen, "start in the full screen");
    // Taken as text, so that Parse can read it with ParseLevelOption and explain a bad one in its
    // own words.
    level_ = cli_.add_option("--level", levelText_, LevelOptionHelp())->type_name("N");
    cli_.add_flag("--classic", o.Classic,
                  "end as the original did: the window closes the moment the game ends");
    cli_.add_flag("--scores", o.Scores, "print the best scores and exit");
    // Excluding by name looks the option up at once, so --scores has to be declared before this.
    cli_.add_flag("--send-outbox", o.SendOutbox,
                  "send the games waiting for the score board now, print what became of them "
                  "and exit (1 while some still wait)")
        ->excludes("--scores");
    CLI::Option* demo =
        cli_.add_flag("--demo", o.Demo, "let the computer play; any key ends the demo");
    CLI::Option* record =
        cli_.add_option("--record", o.RecordPath,
                        "record the (first) game into FILE, to be replayed by zirks --replay "
                        "or zirks-sim --replay ('-' = stdout)")
            ->type_name("FILE");
    // Exclusion works both ways, whichever option comes first on the line. --demo and --record do
    // not exclude each other: a demo can be recorded.
    CLI::Option* replay =
        cli_.add_option("--replay", o.ReplayPath,
                        "show a recorded game at the pace it was played; Esc stops ('-' = stdin)")
            ->type_name("FILE")
            ->excludes(record)
            ->excludes(demo)
            ->excludes("--level")
            ->excludes("--scores")
            ->excludes("--send-outbox");
    // Without --replay this is a parse error, so Parse ends with status 2.
    cli_.add_flag("--strict", o.Strict,
                  "with --replay: exit 1 unless the replay reaches the recording's end (one "
                  "cut short, or stopped by Esc, closing or a signal), as when the game "
                  "departs from it")
        ->needs(replay);
    cli_.add_option("--speed", o.Speed,
                    "with --replay: play it this many times as fast, 0.25 to 16")
        ->type_name("X")
        ->check(CLI::Range(0.25, 16.0))
        ->needs(replay);
    cli_.set_version_flag("--version", std::string("zirks ") + ZIRKS_VERSION);
}

std::optional<ZirksOptions> ZirksCommand::Parse(int argc, char** argv, int& status,
                                                std::ostream& err) {
    try {
        cli_.parse(argc, argv);
    } catch (const CLI::Success& success) {
        // --help and --version arrive as exceptions too. Success derives from ParseError, so it
        // must be caught first; exit prints the text and returns 0.
        status = cli_.exit(success);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        err << "zirks: " << base::Printable(error.what()) << "\n\n" << cli_.help();
        status = 2;
        return std::nullopt;
    }
    // The range check lets through what compares with nothing: nan.
    if (!(options_.Speed >= 0.25 && options_.Speed <= 16.0)) {
        // With nan both comparisons are false, so the negated test catches it; asking for Speed <
        // 0.25 || Speed > 16 would let it pass.
        err << "zirks: --speed: " << options_.Speed << " is not a speed from 0.25 to 16\n\n"
            << cli_.help();
        status = 2;
        return std::nullopt;
    }
    // Counts whether --level was given at all; if not, Level stays 0 and the settings decide.
    if (level_->count() > 0) {
        const auto level = ParseLevelOption(levelText_);
        if (!level) {
            err << "zirks: " << LevelOptionMessage(levelText_) << "\n\n" << cli_.help();
            status = 2;
            return std::nullopt;
        }
        options_.Level = *level;
    }
    // `status` is left untouched here; it means something only when nothing is returned.
    return options_;
}

std::vector<std::string> ZirksCommand::OptionNames() const {
    std::vector<std::string> names;
    // Includes the --help that CLI11 adds by itself. Long names come without their dashes, and
    // short ones such as -h are left out.
    for (const CLI::Option* option : cli_.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

} // namespace zirks::app
