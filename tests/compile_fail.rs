//! Compiles every `tests/ui/*.rs` fixture with rustc against the built
//! plug-in, as a crate of each edition the compiler knows, and compares its
//! diagnostics (`common::diagnostics`: messages, notes, start and end of
//! each) with `tests/ui/*.expected`: the same file for every edition, since
//! the derive's errors read and sit the same in all of them.
//!
//! `QM_BLESS=1 cargo test --test compile_fail` rewrites the expectations
//! from the oldest edition (and still fails where another edition differs).

mod common;
use common::{diagnostics, find_plugin};

#[test]
fn ui_fixtures() {
    let fixtures = common::ui_fixtures();
    let editions = common::known_editions();
    let plugin = find_plugin();
    let out_dir = std::env::temp_dir().join(format!("quillmark-ui-{}", std::process::id()));
    let bless = std::env::var_os("QM_BLESS").is_some();

    let mut failures = Vec::new();
    for fixture in &fixtures {
        // The editions side by side, each with a directory of its own.
        let got: Vec<String> = std::thread::scope(|s| {
            let runs: Vec<_> = editions
                .iter()
                .map(|edition| {
                    let dir = out_dir.join(edition);
                    let (plugin, fixture) = (&plugin, fixture);
                    s.spawn(move || {
                        std::fs::create_dir_all(&dir).unwrap();
                        diagnostics(plugin, fixture, edition, &dir)
                    })
                })
                .collect();
            runs.into_iter().map(|run| run.join().unwrap()).collect()
        });
        let expected_path = fixture.with_extension("expected");
        if bless {
            std::fs::write(&expected_path, &got[0]).unwrap();
        }
        let expected = std::fs::read_to_string(&expected_path).unwrap_or_default().replace("\r\n", "\n");
        for (edition, got) in editions.iter().zip(&got) {
            if *got != expected {
                failures.push(format!(
                    "{} in edition {}:\n--- expected\n{}--- got\n{}",
                    fixture.file_name().unwrap().to_string_lossy(),
                    edition,
                    expected,
                    got
                ));
            }
        }
    }
    let _ = std::fs::remove_dir_all(&out_dir);
    assert!(
        failures.is_empty(),
        "{} of {} compilations ({} fixtures, editions {}) differ:\n\n{}",
        failures.len(),
        fixtures.len() * editions.len(),
        fixtures.len(),
        editions.join(", "),
        failures.join("\n")
    );
}
