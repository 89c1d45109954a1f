//! A small configuration loader whose error types take their messages from
//! their doc comments. `cargo run --example errors` loads a few files, good
//! and bad, and prints what each gives.

use std::collections::BTreeMap;
use std::error::Error;
use std::path::{Path, PathBuf};
use std::{fs, io};

use quillmark::Display;

/// What can go wrong while loading a configuration file.
//
// Each variant's doc comment is its message (the enum's own is not used);
// with `ignore_extra_doc_attributes` the message ends at the first blank doc
// line, and what follows is for rustdoc only.
#[derive(Debug, Display)]
#[ignore_extra_doc_attributes]
enum ConfigError {
    /// cannot read {path}: {source}
    ///
    /// The message already holds the I/O error, so `source()` does not
    /// return it a second time.
    Read { path: PathBuf, source: io::Error },
    /// {path}:{line}:{column}: expected {expected}, found {found:?}
    Syntax { path: PathBuf, line: usize, column: usize, expected: &'static str, found: char },
    /// {path}:{line}: {key:?} is already set on line {first}
    Duplicate { path: PathBuf, line: usize, key: String, first: usize },
    /// {0} holds no settings
    Empty(PathBuf),
}

impl Error for ConfigError {}

/// A setting whose value does not parse. The value parser's own error is
/// kept as the source, whatever its type: the derive bounds `E` by
/// `Display` on the implementation only, so the type itself needs no bound.
///
/// The message comes from the attribute, which leaves these lines to rustdoc.
#[derive(Debug, Display)]
#[quillmark("{key} = {value:?} is not a valid value")]
struct BadValue<E> {
    key: &'static str,
    value: String,
    source: E,
}

impl<E: Error + 'static> Error for BadValue<E> {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        Some(&self.source)
    }
}

/// The loaded settings, in key order.
struct Config {
    settings: BTreeMap<String, (usize, String)>,
}

impl Config {
    /// Reads and parses the file at `path`.
    fn load(path: &Path) -> Result<Config, ConfigError> {
        let text = fs::read_to_string(path).map_err(|source| ConfigError::Read { path: path.to_owned(), source })?;
        Config::parse(path, &text)
    }

    /// Parses `key = value` lines; `#` starts a comment.
    fn parse(path: &Path, text: &str) -> Result<Config, ConfigError> {
        let mut settings = BTreeMap::new();
        for (index, line) in text.lines().enumerate() {
            let line_no = index + 1;
            let content = line.split('#').next().unwrap_or("");
            if content.trim().is_empty() {
                continue;
            }
            let key_end = content.find(|c: char| !(c.is_alphanumeric() || c == '_' || c == '.')).unwrap_or(content.len());
            let (key, rest) = content.split_at(key_end);
            let after_key = rest.trim_start();
            let column = content.len() - after_key.len() + 1;
            let found = after_key.chars().next().unwrap_or('\n');
            if key.is_empty() {
                let found = content.trim_start().chars().next().unwrap_or('\n');
                let column = content.len() - content.trim_start().len() + 1;
                let path = path.to_owned();
                return Err(ConfigError::Syntax { path, line: line_no, column, expected: "a key", found });
            }
            if found != '=' {
                let path = path.to_owned();
                return Err(ConfigError::Syntax { path, line: line_no, column, expected: "`=`", found });
            }
            let value = after_key[1..].trim().to_string();
            if let Some((first, _)) = settings.get(key) {
                let (path, key, first) = (path.to_owned(), key.to_string(), *first);
                return Err(ConfigError::Duplicate { path, line: line_no, key, first });
            }
            settings.insert(key.to_string(), (line_no, value));
        }
        if settings.is_empty() {
            return Err(ConfigError::Empty(path.to_owned()));
        }
        Ok(Config { settings })
    }

    /// The value of `key`, parsed as a `T`.
    fn get<T: std::str::FromStr>(&self, key: &'static str) -> Result<Option<T>, BadValue<T::Err>> {
        match self.settings.get(key) {
            None => Ok(None),
            Some((_, value)) => value.parse().map(Some).map_err(|source| BadValue { key, value: value.clone(), source }),
        }
    }
}

fn report(err: &dyn Error) {
    println!("error: {err}");
    let mut source = err.source();
    while let Some(cause) = source {
        println!("    caused by: {cause}");
        source = cause.source();
    }
}

fn main() {
    let missing = Path::new("does-not-exist.conf");
    match Config::load(missing) {
        Ok(config) => println!("{}: {} settings", missing.display(), config.settings.len()),
        Err(e) => report(&e),
    }

    let samples: &[(&str, &str)] = &[
        ("server.conf", "# the server\nname = demo\nport = 8080\nworkers = 4\n"),
        ("typo.conf", "name = demo\nport 8080\n"),
        ("twice.conf", "name = demo\nport = 80\nname = other\n"),
        ("comments.conf", "# nothing but comments\n\n# here\n"),
        ("keyless.conf", "name = demo\n  = 3\n"),
        ("bad-port.conf", "port = eighty\n"),
    ];
    for (name, text) in samples {
        let config = match Config::parse(Path::new(name), text) {
            Ok(config) => config,
            Err(e) => {
                report(&e);
                continue;
            }
        };
        match config.get::<u16>("port") {
            Ok(Some(port)) => println!("{}: {} settings, port {}", name, config.settings.len(), port),
            Ok(None) => println!("{}: {} settings, no port", name, config.settings.len()),
            Err(e) => report(&e),
        }
    }
}
