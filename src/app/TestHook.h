#pragma once

class EntryPoints;
class MainApp;

// A test hook of the program, built only with -DSIVLO_TEST_HOOKS=ON (the
// tests' build), for the two-start tests under Xvfb: when the
// environment names a file of steps in SIVLO_TEST_ACTIONS, the steps run one
// by one through the event loop after start-up, as a user's would. Without
// the variable nothing happens. SIVLO_TEST_FAIL_SAVE=1 makes every save of
// the settings fail as a folder that cannot be written does (file
// permissions do not stop root), SIVLO_TEST_FAIL_SAVE=memory as memory
// running out on its way does. SIVLO_TEST_SETTINGS_LIMIT=BYTES lowers the
// largest settings file the program reads and writes (1 GB),
// SIVLO_TEST_MAX_WINDOWS=N the most document windows open at once, and so
// the most a session restores (500), and
// SIVLO_TEST_WINDOW_PAUSE=MS makes a restore, and the opening of files
// handed over, wait that long between two windows, and
// SIVLO_TEST_READ_DEADLINE=MS lowers the longest a read of another
// program's clipboard or selection may last (SelectionText::deadline). The
// steps, one a line, start once a restore has made every window, and each
// comes after the files handed over have opened and the request from
// outside under way has been carried out (after `new` and `front` the next
// step waits, up to 5 s, until that window is active):
//   new                      File > New, through its menu item
//   open PATH                File > Open, through its menu item, with PATH
//                            (the rest of the line) chosen in its dialog
//   save PATH                File > Save As of the front window, through its
//                            menu item, with PATH (the rest of the line)
//                            chosen in its dialog
//   choose-save PATH         the same once this step has ended, so that the
//                            next steps run while the alert of a failed
//                            save waits (as `choose`)
//   text N PERCENT-ENCODED   window N's whole text
//   select N START LENGTH    window N's selection, in characters
//   splitter N POSITION      window N's side-panel bar
//   front N                  brings window N to the front
//   entry N                  chooses window N's entry of the Window menu as
//                            a click does
//   where N PATH             writes to PATH (whole) where on the screen the
//                            centre of each of window N's tabs is ("tab I X
//                            Y"), a point of its text area below the text
//                            ("text 0 X Y"), the centre of each element
//                            of the list its tab shows ("element
//                            PERCENT-ENCODED-NAME X Y") and the centres of
//                            its menu titles, of its toolbar's buttons
//                            ("tool NAME X Y", NAME as MainToolbar names
//                            it), of the items of an open menu,
//                            of its search field and of its first quick
//                            replace field ("point NAME X Y"), of the items
//                            an open context menu adds of its own and of
//                            the words its text area underlines as misspelt
//                            ("action PERCENT-ENCODED-TEXT X Y", "misspelt
//                            PERCENT-ENCODED-WORD X Y"); then the
//                            focused control ("focus CLASS NAME"), the
//                            class of the active window ("active CLASS",
//                            "none") and of each window on the screen
//                            ("shown CLASS"), the
//                            menu title the bar shows highlighted
//                            ("highlighted NAME", "-" for none) and each
//                            Edit item's enabled state ("enabled NAME 0|1")
//   dump PATH                writes every window's state to PATH (whether
//                            it is shown, active and checked in the Window
//                            menu, its title, entry, selection, bar, tab and
//                            text; whole: the file appears only once it is
//                            complete),
//                            then a line "program iconized=0|1 drop=0|1
//                            statistics=0|1 statpos=X,Y boxes=TEXT,...
//                            modal=TEXT": the iconized mode, whether the
//                            drop window and the statistics window show,
//                            where the latter is, the text of each message
//                            box on the screen (held modal or not) and
//                            that of the modal box up, if any
//   wait PATH                holds the next steps until PATH exists, the
//                            event loop running meanwhile (so that a test
//                            can keep the program serving while it calls in)
//   hold PATH                keeps the GUI thread busy, with no event loop,
//                            until PATH exists, as a long layout does;
//                            PATH.held appears once it has begun
//   wait-modal               holds the next steps until a modal box is up
//                            (one that comes later, from the event loop)
//   watch PATH UNTIL         holds the next steps until UNTIL exists and
//                            meanwhile writes what `dump` writes to PATH
//                            whenever it has changed, looking every 50 ms:
//                            a test reads PATH until the state it waits for
//                            shows (keys and drops come through the X server
//                            a moment later), then makes UNTIL. For small
//                            texts: each look builds the whole dump
//   tray-collect             what choosing the tray's "Collect Selected Text"
//                            does (the item itself is enabled while another
//                            program holds the PRIMARY selection); the next
//                            step comes once the selection has come and
//                            been appended
//   iconize                  Window > Iconize, through its menu item
//   dismiss                  the modal box up (else a box shown without
//                            holding the windows, as the start's warnings
//                            are) is answered as Escape does
//   quit                     File > Quit, through its menu item
//   menu NAME                chooses the menu item of that name as a click
//                            does (answered by the front window, else by
//                            the application)
//   choose NAME              the same once this step has ended, so that the
//                            next steps run while a modal box it puts up
//                            waits (to dump it, then answer it)
//   wmclose N                the window manager closes window N
// Window N is the one numbered N (its Window-menu number).
namespace TestHook {

#ifdef SIVLO_TEST_HOOKS
void Start(MainApp& app, EntryPoints& entryPoints);
#else
// The program users run has no test hook: nothing in their environment
// steers it.
inline void Start(MainApp&, EntryPoints&) {}
#endif

} // namespace TestHook
