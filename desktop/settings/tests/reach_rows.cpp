// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// Start state for the look rows and for rows that click another category's tab. Starting on a
// different category matters there: with the target already open, a check such as `about-version`
// being shown would hold before the click.
void on_look(ReachWindow& w) {
  w.settings(SettingsCategory::look);
  // The style and font lists land during the first pass and rebuild the category once more; the
  // second pass lays that body out.
  w.settle();
}
// Unlike most setups here it adds no settle of its own; `ai_with` and `engine_asked` settle after
// they have made their change.
void on_ai(ReachWindow& w) { w.settings(SettingsCategory::ai); }
// The AI category with its state as `set` leaves it.
std::function<void(ReachWindow&)> ai_with(std::function<void(tessomar_desktop::EnginesState&)> set) {
  // `set` is moved into the returned closure, which therefore owns it. The row table keeps the
  // closure and runs it long after `ai_with` has returned, so a reference to the parameter would
  // dangle.
  return [set = std::move(set)](ReachWindow& w) {
    // The category is opened before the state is replaced, so whatever opening does to the engine
    // state comes first and `set` has the last word before the body is laid out.
    on_ai(w);
    set(tsm_desktop_test::state_of(w.app.settings()).engines);
    // Changing the state does not by itself put a button on the page; the settle draws the body
    // again, so the control the row clicks exists.
    w.settle();
  };
}
// Stages the embedding model in one state without any model file. The rows differ in `kind` alone,
// which decides the button to click: `partial` gives `embed-resume`, `broken` gives
// `embed-redownload`, `ready` gives `embed-remove` and `embed-rebuild`.
std::function<void(ReachWindow&)> ai_model(tessomar_desktop::embed::ModelState::Kind kind) {
  // `kind` is captured by value because the lambda runs after this function has returned.
  return ai_with([kind](tessomar_desktop::EnginesState& en) { en.embed_state = {kind, 1, 2, ""}; });
}
// Returns a reference into the live state, not a copy, so a check made after the click sees what
// the click changed. The other `_of` helpers work the same way.
const tessomar_desktop::EnginesState& engines_of(ReachWindow& w) { return w.app.settings().state().engines; }
const tessomar_desktop::engines::EnginePanel& panel_of(ReachWindow& w) { return engines_of(w).engine_panel; }
// Leaves the question about switching to `cloud` open, for the rows that answer it. Both answers
// clear `pending_choice`; they are told apart by `switch_generation`, which is nonzero after the
// switch and still 0 after keeping the engine.
void engine_asked(ReachWindow& w) {
  on_ai(w);
  w.app.settings().click_engine("cloud");
  w.settle();
}
// The call flips the controls, so this works from their closed state; using it twice on one window
// would close them again.
void projects_controls(ReachWindow& w) {
  on_storage(w);
  w.app.settings().toggle_projects_controls();
  w.settle();
}
// The export folder's counterpart of `projects_controls`, with the same dependence on the controls
// being closed at the start.
void export_controls(ReachWindow& w) {
  on_storage(w);
  w.app.settings().toggle_export_controls();
  w.settle();
}
// Reads the stored preference instead of the window's state, so a row that uses it shows that the
// choice was written. An absent key gives no value, which never equals a string:
// `pref("prose_font") == ""` holds for a stored empty text but not for a missing key.
std::optional<std::string> pref(const char* key) { return tessomar_workspace::pref_get(key); }
void on_prefs(ReachWindow& w) {
  // Written before the category opens, so the listing read for the page already has it. The key
  // `tone` is what later rows click as `pc-tone-0`.
  pref_asset("prompt", "tone", "plain");
  w.settings(SettingsCategory::prefs);
}
// Base of the chain of prompt setups: the tabs, the pages, the detail, the editor and the delete
// question all build on it. With `tone` as the single prompt written, deleting it leaves the kind
// empty, which the delete row checks through `prefs-empty`.
void on_prompts(ReachWindow& w) {
  on_prefs(w);
  w.app.settings().open_prefs_kind("prompt");
  w.settle();
}
// Starts on the built-in tab, so that going back to the author's own tab is a visible change of
// `show_builtin`.
void on_prompt_examples(ReachWindow& w) {
  on_prompts(w);
  w.app.settings().show_prefs_tab(true);
  w.settle();
}
void on_prompt_pages(ReachWindow& w) {
  // Nine prompts here and `tone` from `on_prefs` make ten, enough to need a second page. They are
  // written before `on_prompts` opens the kind, so they are part of the listing it shows.
  for (int i = 1; i <= 9; ++i) pref_asset("prompt", "p" + std::to_string(i), "text");
  on_prompts(w);
}
// Pages count from 0: one step from the first page gives `page == 1`, and the row that goes back
// expects 0.
void on_prompt_page_two(ReachWindow& w) {
  on_prompt_pages(w);
  w.app.settings().step_prefs_page(1);
  w.settle();
}
void pref_detail_open(ReachWindow& w) {
  on_prompts(w);
  // The kind, key and trailing 0 name the same asset as the id `pc-tone-0`. Opening it by call
  // keeps this setup independent of the row that tests the click.
  w.app.settings().open_pref_detail("prompt", "tone", 0);
  w.settle();
}
// The editor is reached through the detail, because `edit_from_detail` acts on the asset whose
// detail is open. The text is left unchanged, so the save row checks that the editor closes and
// the work ends, not what was stored.
void pref_editing(ReachWindow& w) {
  pref_detail_open(w);
  w.app.settings().edit_from_detail();
  w.settle();
}
// Like editing, deletion starts from the open detail. It stops at the question, so one row can
// confirm it and another can keep the asset.
void pref_delete_asked(ReachWindow& w) {
  pref_detail_open(w);
  w.app.settings().delete_from_detail();
  w.settle();
}
const tessomar_desktop::PrefsState& prefs_of(ReachWindow& w) { return w.app.settings().state().prefs; }
// The typesetting section, its dialogs and the font pack.
const tessomar_desktop::PaperState& paper_of(ReachWindow& w) { return w.app.settings().state().paper; }
// The text-font menu with one font of the pack installed.
void prose_font_menu_open(ReachWindow& w) {
  // Points at a folder that is never created, so there is no source to compare sizes with and the
  // tiny files written below count as installed fonts.
  w.standin.set("TESSOMAR_FONT_SOURCE", (w.env.tmp / "no-fonts").string());
  fs::create_directories(exporter::fonts_dir());
  // Both weights of one family are written; the other families of the pack stay absent, so this is
  // the font the menu can offer besides the default.
  for (const char* name : {"LXGWWenKai-Regular.ttf", "LXGWWenKai-Bold.ttf"}) tsm_test::write_file(exporter::fonts_dir() / name, "font");
  // The files and the variable must be in place by now, as the font list is read while the look
  // category settles. The menu is opened afterwards, so its rows come from that list.
  on_look(w);
  w.app.shell().open_prose_font_menu(100, 100);
  w.settle();
}
void template_menu_open(ReachWindow& w) {
  // The style is stored but not made the default, so `pdf_template` becoming `warm` can be
  // credited to the click in the menu.
  pref_asset("style", "warm", "#set text(size: 11pt)");
  on_look(w);
  w.app.shell().open_paper_tmpl_menu(100, 100);
  w.settle();
}
void style_is_layout(ReachWindow& w) {
  pref_asset("style", "warm", "#set text(size: 11pt)");
  // Chosen before the look category opens, so its first body already shows `warm` as the default
  // style, with the edit and delete buttons that act on it.
  w.app.exports().pick_pdf_template("warm");
  on_look(w);
}
// Leaves the question open for both answers. The confirming row expects an empty list afterwards,
// which holds because `warm` is the one style this setup stores.
void style_delete_asked(ReachWindow& w) {
  style_is_layout(w);
  w.app.settings().ask_paper_delete("warm");
  w.settle();
}
void style_edit_typed(ReachWindow& w) {
  style_is_layout(w);
  w.app.settings().open_paper_edit("warm");
  // Typed after the dialog opens, because opening fills the field with the stored rules. Going
  // from 11pt to 12pt lets the save row tell the new text from the old.
  w.app.settings().edit_style_rules_input()->set_text("#set text(size: 12pt)");
  w.settle();
}
// No style is stored beforehand, so after saving the list must hold exactly one entry. The rows
// that close the dialog or move on to the AI style also start from this filled form.
void new_style_typed(ReachWindow& w) {
  on_look(w);
  w.app.settings().open_paper_new();
  w.app.settings().style_key_input()->set_text("warm");
  w.app.settings().style_rules_input()->set_text("#set text(size: 11pt)");
  w.settle();
}
void ai_style_typed(ReachWindow& w) {
  on_look(w);
  const fs::path file = w.env.tmp / "script.json";
  // The scripted answer is JSON inside JSON. The raw string keeps the backslashes, so the file
  // holds an escaped string, which a JSON reader turns into `{"name":"Warm"}`.
  tsm_test::write_file(file, R"([{"match":["--json","prefs","ai"],"stdout":["{\"name\":\"Warm\"}"]}])");
  // Set before the dialog is used, so the request sent by the generate button meets the scripted
  // answer.
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  w.app.settings().open_paper_ai_style();
  w.app.settings().ai_style_input()->set_text("warm");
  w.settle();
}
// The font pack's row, the companion's download answered from a script and logged.
fs::path font_row(ReachWindow& w, bool all_installed) {
  // `font_download_sent` builds this same path by itself; the name must be changed in both places.
  const fs::path log = w.env.tmp / "calls.jsonl";
  w.standin.set("TESSOMAR_STANDIN_LOG", log.string());
  const fs::path file = w.env.tmp / "script.json";
  tsm_test::write_file(file, R"([{"match":["--json","font","download"],"stdout":["{}"]}])");
  w.standin.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  // No font source here: a file in the fonts folder counts as installed whatever its size.
  w.standin.set("TESSOMAR_FONT_SOURCE", (w.env.tmp / "no-fonts").string());
  // All three families in both weights, six files, make the pack complete and the row offers
  // `font-pack-redo`. With none of them it offers `font-pack-get`.
  if (all_installed) {
    fs::create_directories(exporter::fonts_dir());
    for (const char* name : {"LXGWWenKai-Regular.ttf", "LXGWWenKai-Bold.ttf", "NotoSerifCJK-Regular.ttc",
                             "NotoSerifCJK-Bold.ttc", "NotoSansCJK-Regular.ttc", "NotoSansCJK-Bold.ttc"}) {
      tsm_test::write_file(exporter::fonts_dir() / name, "font");
    }
  }
  // Comes last because settling reads the font list; files or variables set later would not decide
  // which button is drawn.
  on_look(w);
  return log;
}
// Waits until a download call with the wanted form is in the log and the window has taken in its
// end. `force` tells a repeated download, which passes `--force`, from a first one.
bool font_download_sent(ReachWindow& w, bool force) {
  return ai_eventually(w, [&w, force] {
    // Opened anew on each poll, so lines added since the last one are read. Before the first call
    // is logged the file may not exist; the loop then reads nothing and the poll answers false.
    std::ifstream in(w.env.tmp / "calls.jsonl");
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json call = nlohmann::json::parse(line);
      // The size is tested first, since `args[2]` needs three entries. Comparing the two truth
      // values makes the flag count both ways: `["--json","font","download"]` ends in `download`,
      // so it matches `force == false` and is passed over for `force == true`.
      if (call["args"].size() > 2 && call["args"][2] == "download" && (call["args"].back() == "--force") == force) {
        // A logged call is not yet a finished one. While `font_downloading` is still set this
        // gives false and the wait goes on.
        return !paper_of(w).font_downloading;
      }
    }
    return false;
  });
}

}  // namespace

// Each row gives a name, a setup that brings the window to its start, the click or key under test,
// and a check made afterwards. A setup should leave the check unmet, or the row would pass without
// its action. Where the full effect is out of reach here, the check looks for a sign that work
// began, such as a generation number that is no longer 0.
std::vector<Row> settings_rows() {
  return {
      // The settings page: its categories.
      {"open the settings page", [](ReachWindow&) {}, {.click = "nav-settings"},
       [](ReachWindow& w) { return w.shown("settings-category-body"); }},
      {"show the look category", on_storage, {.click = "setcat-look"},
       [](ReachWindow& w) { return w.shown("lang-zh"); }},
      {"show the storage category", on_look, {.click = "setcat-store"},
       [](ReachWindow& w) { return w.shown("st-open"); }},
      {"show the about category", on_look, {.click = "setcat-about"},
       [](ReachWindow& w) { return w.shown("about-version"); }},
      {"show the AI category", on_look, {.click = "setcat-ai"},
       [](ReachWindow& w) { return w.shown("engine-section") && w.shown("embed-group"); }},
      // The AI category: the engine.
      {"ask to switch the AI engine", on_ai, {.click = "engine-cloud"},
       [](ReachWindow& w) { return panel_of(w).pending_choice == "cloud"; }},
      {"switch the AI engine", engine_asked, {.click = "engine-switch-ok"},
       [](ReachWindow& w) { return !panel_of(w).pending_choice && panel_of(w).switch_generation != 0; }},
      {"keep the AI engine in use", engine_asked, {.click = "engine-switch-cancel"},
       [](ReachWindow& w) { return !panel_of(w).pending_choice && panel_of(w).switch_generation == 0; }},
      {"check the local engine", on_ai, {.click = "engine-detect"},
       [](ReachWindow& w) { return panel_of(w).probe_results.count("local") == 1; }},
      {"check the cloud engine", on_ai, {.click = "engine-detect-cloud"},
       [](ReachWindow& w) { return panel_of(w).probe_results.count("cloud") == 1; }},
      {"measure the speed of a local engine job",
       ai_with([](tessomar_desktop::EnginesState& en) {
         // The speed button belongs to an ability of the local engine, so both are staged. The
         // ability's first field is the text after `speed-` in the id clicked below; the two must
         // stay equal.
         en.engine_panel.current_engine = "local";
         en.engine_panel.local_abilities = {{"\u6da6\u8272", "m1", true, {}, {}}};
       }),
       {.click = "speed-\u6da6\u8272"}, [](ReachWindow& w) { return panel_of(w).test_generation != 0 && w.app.toast().text; }},
      {"download the local model application", on_ai, {.click = "engine-install"},
       [](ReachWindow& w) { return panel_of(w).install_error.has_value(); }},
      {"download the local model application again",
       ai_with([](tessomar_desktop::EnginesState& en) { en.engine_panel.install_error = i18n::Phrase("x"); }),
       {.click = "engine-install-retry"}, [](ReachWindow& w) { return panel_of(w).install_generation != 0; }},
      // The AI category: the embedding model.
      {"download the embedding model", on_ai, {.click = "embed-download"},
       [](ReachWindow& w) { return engines_of(w).embed_download_generation != 0; }},
      {"resume the embedding model download", ai_model(tessomar_desktop::embed::ModelState::Kind::partial),
       {.click = "embed-resume"}, [](ReachWindow& w) { return engines_of(w).embed_download_generation != 0; }},
      {"download a broken embedding model again", ai_model(tessomar_desktop::embed::ModelState::Kind::broken),
       {.click = "embed-redownload"}, [](ReachWindow& w) { return engines_of(w).embed_download_generation != 0; }},
      {"stop the embedding model download",
       ai_with([](tessomar_desktop::EnginesState& en) { en.embed_download = std::pair<std::uint64_t, std::uint64_t>{1, 2}; }),
       {.click = "embed-cancel"}, [](ReachWindow& w) { return !engines_of(w).embed_download; }},
      {"delete the embedding model", ai_model(tessomar_desktop::embed::ModelState::Kind::ready), {.click = "embed-remove"},
       [](ReachWindow& w) { return engines_of(w).embed_state.kind == tessomar_desktop::embed::ModelState::Kind::missing; }},
      {"rebuild the AI index of every book", ai_model(tessomar_desktop::embed::ModelState::Kind::ready),
       {.click = "embed-rebuild"}, [](ReachWindow& w) { return w.app.session().state().index_status.has_value(); }},
      // The look category.
      {"choose a theme", on_look, {.click = "slate"},
       [](ReachWindow& w) { return w.app.shell().look().theme == ThemeKind::slate; }},
      {"switch the interface to English", on_look, {.click = "lang-en"}, [](ReachWindow&) { return i18n::EN.load(); }},
      {"switch the interface to Chinese",
       [](ReachWindow& w) {
         on_look(w);
         // English first: the check asks for Chinese, which would hold without any click if the
         // window were already in Chinese.
         w.app.shell().set_lang(true);
         w.settle();
       },
       {.click = "lang-zh"}, [](ReachWindow&) { return !i18n::EN.load(); }},
      {"show file extensions", on_look, {.click = "settings.file_ext-show"},
       [](ReachWindow&) { return pref("show_file_ext") == "1"; }},
      {"hide file extensions", on_look, {.click = "settings.file_ext-hide"},
       [](ReachWindow&) { return pref("show_file_ext") == "0"; }},
      {"copy a sentence of a search hit", on_look, {.click = "copy-sentence"},
       [](ReachWindow&) { return pref("copy_scope") == "sentence"; }},
      {"copy a paragraph of a search hit", on_look, {.click = "copy-paragraph"},
       [](ReachWindow&) { return pref("copy_scope") == "paragraph"; }},
      {"copy the card of a search hit", on_look, {.click = "copy-card"},
       [](ReachWindow&) { return pref("copy_scope") == "card"; }},
      {"choose the text size", on_look, {.click = "prose0"},
       [](ReachWindow& w) { return w.app.shell().look().prose.font_size == 15; }},
      {"choose the line spacing", on_look, {.click = "prose12"},
       [](ReachWindow& w) { return w.app.shell().look().prose.line_height == 2.0f; }},
      {"choose the column width", on_look, {.click = "prose22"},
       [](ReachWindow& w) { return w.app.shell().look().prose.max_width == 780; }},
      {"open the text font menu", on_look, {.click = "prose-font-pick"},
       [](ReachWindow& w) { return w.shown("prose-font-menu"); }},
      {"choose a text font", prose_font_menu_open, {.click = "mi-\u971e\u9e5c\u6587\u6977"},
       [](ReachWindow&) { return pref("prose_font") == "LXGW WenKai"; }},
      {"go back to the default text font",
       [](ReachWindow& w) {
         // A font is stored first so that going back to the default has something to clear. The
         // click stores an empty text and does not remove the key. On failure the assertion leaves
         // this lambda, so the menu is not opened.
         ASSERT_TRUE(tessomar_workspace::pref_set("prose_font", "LXGW WenKai"));
         prose_font_menu_open(w);
       },
       {.click = "mi-\u9ed8\u8ba4"}, [](ReachWindow&) { return pref("prose_font") == ""; }},
      {"hide the ruled lines", on_look, {.click = "settings.rule_lines-hide"},
       [](ReachWindow& w) { return !w.app.shell().look().show_rule_lines; }},
      {"show the ruled lines",
       [](ReachWindow& w) {
         on_look(w);
         // The lines are shown when nothing is stored, so they are hidden first to give the show
         // button a change to make.
         w.app.shell().set_show_rule_lines(false);
         w.settle();
       },
       {.click = "settings.rule_lines-show"}, [](ReachWindow& w) { return w.app.shell().look().show_rule_lines; }},
      // The storage category.
      {"open the projects folder", on_storage, {.click = "st-open"},
       [](ReachWindow& w) { return w.opened(); }},
      {"open the projects folder controls", on_storage, {.click = "st-gear"},
       [](ReachWindow& w) { return w.shown("st-pick"); }},
      {"close the projects folder controls", projects_controls, {.click = "st-cancel"},
       [](ReachWindow& w) { return !w.shown("st-pick"); }},
      {"move the projects folder",
       [](ReachWindow& w) {
         projects_controls(w);
         // The folder picker is set to answer with no folder. The row checks that it was asked,
         // not that any folder moved.
         w.picker(std::nullopt);
       },
       {.click = "st-pick"}, [](ReachWindow& w) { return w.picked; }},
      {"move the projects folder back to the default",
       [](ReachWindow& w) {
         projects_controls(w);
         // The way back is offered only for a folder other than the default. Setting the flag
         // stages that without moving anything, and the settle then draws `st-reset`.
         tsm_desktop_test::state_of(w.app.settings()).projects_dir_custom = true;
         w.settle();
       },
       {.click = "st-reset"}, [](ReachWindow& w) { return w.app.library().state().lifecycle.storage_generation != 0; }},
      {"stop moving the projects folder",
       [](ReachWindow& w) {
         on_storage(w);
         // The cancel button is shown only during a move. The flag alone brings it up with no move
         // running, so the check reads the cancel signal itself, not the end of a move.
         tsm_desktop_test::state_of(w.app.library()).lifecycle.storage_migrating = true;
         w.settle();
       },
       {.click = "st-cancel-mig"}, [](ReachWindow& w) { return w.app.library().state().lifecycle.storage_cancel->load(); }},
      {"open the export folder",
       [](ReachWindow& w) {
         // Puts the folder on disk before the row asks to open it; an existing folder is left as
         // it is.
         std::filesystem::create_directories(tessomar_desktop::export_folder::by_default());
         on_storage(w);
       },
       {.click = "ed-open"}, [](ReachWindow& w) { return w.opened(); }},
      {"open the export folder controls", on_storage, {.click = "ed-gear"},
       [](ReachWindow& w) { return w.shown("ed-pick"); }},
      {"choose the export folder",
       [](ReachWindow& w) {
         export_controls(w);
         // The picker answers with the test's temporary folder, and the check expects that same
         // path, unchanged, under `export_dir`.
         w.picker(w.env.tmp.path().string());
       },
       {.click = "ed-pick"}, [](ReachWindow& w) { return pref("export_dir") == w.env.tmp.path().string(); }},
      {"go back to the default export folder",
       [](ReachWindow& w) {
         // Stored before the controls open, since the reset button is absent while the export
         // folder is the default. Resetting writes an empty text, which the check tells from a
         // missing key.
         ASSERT_TRUE(tessomar_workspace::pref_set("export_dir", w.env.tmp.path().string()));
         export_controls(w);
       },
       {.click = "ed-reset"}, [](ReachWindow&) { return pref("export_dir") == ""; }},
      // The about category.
      {"copy the version", on_about, {.click = "about-version"},
       [](ReachWindow& w) { return w.app.toast().text.value_or("").find(settings::version_text()) != std::string::npos; }},
      {"open the product web site", on_about, {.click = "about-site"},
       [](ReachWindow& w) { return w.opened(settings_view::kWebsiteAddress); }},
      {"open the makers page", on_about, {.click = "about-team"},
       [](ReachWindow& w) { return w.opened(settings_view::kTeamAddress); }},
      {"report an issue", on_about, {.click = "about-feedback"},
       [](ReachWindow& w) { return w.opened(settings_view::kFeedbackAddress); }},
      // The preferences category and the dialogs over one asset.
      {"show the preferences category", on_look, {.click = "setcat-prefs"},
       [](ReachWindow& w) { return w.shown("rule") && w.shown("style"); }},
      {"open a kind of preferences", on_prefs, {.click = "prompt"},
       [](ReachWindow& w) { return prefs_of(w).kind_open == "prompt" && w.shown("pc-tone-0"); }},
      {"show the builtin examples of a kind", on_prompts, {.click = "prefs-tab-builtin"},
       [](ReachWindow& w) { return prefs_of(w).show_builtin; }},
      {"show the authors own preferences of a kind", on_prompt_examples, {.click = "prefs-tab-mine"},
       [](ReachWindow& w) { return !prefs_of(w).show_builtin; }},
      {"go to the next page of preferences", on_prompt_pages, {.click = "prefs-next"},
       [](ReachWindow& w) { return prefs_of(w).page == 1; }},
      {"go to the previous page of preferences", on_prompt_page_two, {.click = "prefs-prev"},
       [](ReachWindow& w) { return prefs_of(w).page == 0; }},
      {"go back to the kinds of preferences", on_prompts, {.click = "prefs-back"},
       [](ReachWindow& w) { return !prefs_of(w).kind_open; }},
      {"hear where new preferences come from", on_prompts, {.click = "prefs-new"},
       [](ReachWindow& w) { return w.app.toast().text == std::string(i18n::tr("prefs.empty_prompt")); }},
      {"show the detail of a preference", on_prompts, {.click = "pc-tone-0"}, [](ReachWindow& w) { return w.shown("pd-title"); }},
      {"close the detail of a preference", pref_detail_open, {.click = "pd-close"},
       [](ReachWindow& w) { return !prefs_of(w).detail; }},
      {"edit a preference", pref_detail_open, {.click = "pd-edit"},
       [](ReachWindow& w) { return w.shown("pref-edit-save"); }},
      {"save a preference", pref_editing, {.click = "pref-edit-save"},
       [](ReachWindow& w) { return !prefs_of(w).edit_target && !prefs_of(w).busy; }},
      {"stop editing a preference", pref_editing, {.click = "pref-edit-cancel"},
       [](ReachWindow& w) { return !prefs_of(w).edit_target; }},
      {"ask to delete a preference", pref_detail_open, {.click = "pd-del"},
       [](ReachWindow& w) { return w.shown("pref-del-go"); }},
      {"keep a preference", pref_delete_asked, {.click = "pref-del-cancel"},
       [](ReachWindow& w) { return !prefs_of(w).delete_confirm; }},
      {"delete a preference", pref_delete_asked, {.click = "pref-del-go"},
       [](ReachWindow& w) { return !prefs_of(w).busy && !w.shown("pc-tone-0") && w.shown("prefs-empty"); }},
      // The typesetting section, the style dialogs and the font pack.
      {"open the template menu", on_look, {.click = "tmpl-pick"},
       [](ReachWindow& w) { return w.shown("paper-tmpl-menu"); }},
      {"choose a style as the default layout", template_menu_open, {.click = "mi-N"},
       [](ReachWindow&) { return pref("pdf_template") == "warm"; }},
      {"open the new style dialog from the template menu", template_menu_open, {.click = "mi-\u65b0\u5efa\u6837\u5f0f"},
       [](ReachWindow& w) { return w.shown("paper-new-save"); }},
      {"open the new style dialog from the preferences", [](ReachWindow& w) {
         // Goes to the category directly, without `on_prefs`, as no asset is needed to start a new
         // one. The kind matters: `prefs-new` opens this dialog for `style`, while for `prompt` it
         // answers with a toast.
         w.settings(SettingsCategory::prefs);
         w.app.settings().open_prefs_kind("style");
         w.settle();
       }, {.click = "prefs-new"}, [](ReachWindow& w) { return w.shown("paper-new-save"); }},
      {"save a new style", new_style_typed, {.click = "paper-new-save"},
       [](ReachWindow& w) { return !paper_of(w).new_style && paper_of(w).style_list && *paper_of(w).style_list && paper_of(w).style_list->value().size() == 1; }},
      {"close the new style dialog", new_style_typed, {.click = "paper-new-close"},
       [](ReachWindow& w) { return !paper_of(w).new_style; }},
      {"go from the new style dialog to the AI style", new_style_typed, {.click = "paper-ai-style"},
       [](ReachWindow& w) { return w.shown("paper-ai-go") && !paper_of(w).new_style; }},
      {"open the AI style dialog from the assistant panel", ai_typeset_tab, {.click = "ai-longts-style"},
       [](ReachWindow& w) { return w.shown("paper-ai-go"); }},
      {"choose a base layout for the AI style", ai_style_typed, {.click = "paper-ai-base-book"},
       [](ReachWindow& w) { return paper_of(w).ai_style->base == std::optional<std::string>("book"); }},
      {"generate a style with AI", ai_style_typed, {.click = "paper-ai-go"},
       [](ReachWindow& w) { return ai_eventually(w, [&w] { return !paper_of(w).ai_style && w.app.toast().text.has_value(); }); }},
      {"close the AI style dialog", ai_style_typed, {.click = "paper-ai-close"},
       [](ReachWindow& w) { return !paper_of(w).ai_style; }},
      {"close the AI style dialog by key", ai_style_typed, {.chord = QKeyCombination(Qt::Key_Escape)},
       [](ReachWindow& w) { return !paper_of(w).ai_style; }},
      {"edit the default style", style_is_layout, {.click = "tmpl-edit"},
       [](ReachWindow& w) { return w.shown("paper-edit-save") && w.app.settings().edit_style_rules_input()->text() == "#set text(size: 11pt)"; }},
      {"save an edited style", style_edit_typed, {.click = "paper-edit-save"},
       [](ReachWindow& w) {
         const auto& list = paper_of(w).style_list;
         // The order of the tests matters: `list` says the styles were read, `*list` that the
         // reading succeeded, and only then may `value()` be used. A size of 1 shows that saving
         // replaced `warm` and added no second style.
         return !paper_of(w).edit_style && list && *list && list->value().size() == 1 && list->value()[0].rules == "#set text(size: 12pt)";
       }},
      {"close the style edit dialog", style_edit_typed, {.click = "paper-edit-close"},
       [](ReachWindow& w) { return !paper_of(w).edit_style; }},
      {"ask to delete the default style", style_is_layout, {.click = "tmpl-del"},
       [](ReachWindow& w) { return w.shown("tmpl-del-yes"); }},
      {"keep the default style", style_delete_asked, {.click = "tmpl-del-no"},
       [](ReachWindow& w) { return !paper_of(w).pending_delete; }},
      {"delete the default style", style_delete_asked, {.click = "tmpl-del-yes"},
       [](ReachWindow& w) { return paper_of(w).style_list && *paper_of(w).style_list && paper_of(w).style_list->value().empty() && !paper_of(w).deleting; }},
      {"get the font pack", [](ReachWindow& w) { font_row(w, false); }, {.click = "font-pack-get"},
       [](ReachWindow& w) { return font_download_sent(w, false); }},
      {"download the font pack again", [](ReachWindow& w) { font_row(w, true); }, {.click = "font-pack-redo"},
       [](ReachWindow& w) { return font_download_sent(w, true); }},
  };
}

}  // namespace tsm_reach
