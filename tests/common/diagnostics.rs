//! rustc's diagnostics for one file, in the short text form that the
//! compile-fail expectations and the editions test compare.

use std::path::Path;
use std::process::Command;

/// Compiles `file` as a library crate of `edition` against the plug-in
/// (metadata only, into `out_dir`) and writes each diagnostic as
///
/// ```text
/// error: Unions are not supported
///   --> 3:1-6:2
///   = help: ...
/// ```
///
/// with the start and end (line:column) of its primary spans in the file;
/// the closing summary lines are left out.
pub fn diagnostics(plugin: &Path, file: &Path, edition: &str, out_dir: &Path) -> String {
    let name = file.file_stem().unwrap().to_string_lossy().replace('-', "_");
    let output = Command::new(super::rustc())
        .args(["--edition", edition, "--crate-type", "lib", "--emit=metadata", "--error-format=json"])
        .arg("--crate-name")
        .arg(format!("ui_{}", name))
        .arg("--extern")
        .arg(format!("quillmark={}", plugin.display()))
        .arg("-L")
        .arg(format!("dependency={}", plugin.parent().unwrap().display()))
        .arg("--out-dir")
        .arg(out_dir)
        .arg(file)
        .output()
        .expect("rustc runs");
    let stderr = String::from_utf8_lossy(&output.stderr);
    let mut text = String::new();
    for line in stderr.lines() {
        let diag = match json::parse(line) {
            Some(d) => d,
            None => {
                text.push_str(&format!("(not a diagnostic) {}\n", line));
                continue;
            }
        };
        let spans = diag.get("spans").map(|s| s.items()).unwrap_or(&[]);
        if spans.is_empty() && diag.str_of("message").map_or(false, summary_line) {
            continue;
        }
        render(&diag, file, &mut text);
    }
    if text.is_empty() && !output.status.success() {
        text.push_str("(rustc failed without diagnostics)\n");
    }
    text
}

fn summary_line(message: &str) -> bool {
    message.starts_with("aborting due to")
        || message.ends_with("warning emitted")
        || message.ends_with("warnings emitted")
        || message.starts_with("For more information about")
}

fn render(diag: &json::Value, file: &Path, out: &mut String) {
    let level = diag.str_of("level").unwrap_or("?");
    out.push_str(&format!("{}: {}\n", level, diag.str_of("message").unwrap_or("")));
    let spans = diag.get("spans").map(|s| s.items()).unwrap_or(&[]);
    for span in spans.iter().filter(|s| matches!(s.get("is_primary"), Some(json::Value::Bool(true)))) {
        out.push_str(&format!("  --> {}\n", position(span, file)));
    }
    for child in diag.get("children").map(|c| c.items()).unwrap_or(&[]) {
        let msg = child.str_of("message").unwrap_or("");
        out.push_str(&format!("  = {}: {}\n", child.str_of("level").unwrap_or("?"), msg.replace('\n', "\n    ")));
    }
}

fn position(span: &json::Value, file: &Path) -> String {
    let num = |k: &str| span.get(k).and_then(|v| v.num()).unwrap_or(0.0) as u64;
    let name = span.str_of("file_name").unwrap_or("");
    let at = format!("{}:{}-{}:{}", num("line_start"), num("column_start"), num("line_end"), num("column_end"));
    if Path::new(name) == file || name.ends_with(&*file.file_name().unwrap().to_string_lossy()) {
        at
    } else {
        // Outside the file (the standard library, say): only the file's name.
        let short = Path::new(name).file_name().map(|f| f.to_string_lossy().into_owned()).unwrap_or_default();
        format!("{}:{}", short, at)
    }
}

/// Just enough JSON for rustc's diagnostics.
mod json {
    pub enum Value {
        Null,
        Bool(bool),
        Num(f64),
        Str(String),
        Arr(Vec<Value>),
        Obj(Vec<(String, Value)>),
    }

    impl Value {
        pub fn get(&self, key: &str) -> Option<&Value> {
            match self {
                Value::Obj(fields) => fields.iter().find(|(k, _)| k == key).map(|(_, v)| v),
                _ => None,
            }
        }
        pub fn str_of(&self, key: &str) -> Option<&str> {
            match self.get(key) {
                Some(Value::Str(s)) => Some(s),
                _ => None,
            }
        }
        pub fn items(&self) -> &[Value] {
            match self {
                Value::Arr(items) => items,
                _ => &[],
            }
        }
        pub fn num(&self) -> Option<f64> {
            match self {
                Value::Num(n) => Some(*n),
                _ => None,
            }
        }
    }

    pub fn parse(text: &str) -> Option<Value> {
        let mut p = Parser { s: text.as_bytes(), i: 0 };
        let v = p.value()?;
        p.ws();
        if p.i == p.s.len() {
            Some(v)
        } else {
            None
        }
    }

    struct Parser<'a> {
        s: &'a [u8],
        i: usize,
    }

    impl Parser<'_> {
        fn ws(&mut self) {
            while self.i < self.s.len() && (self.s[self.i] as char).is_ascii_whitespace() {
                self.i += 1;
            }
        }
        fn eat(&mut self, lit: &str) -> bool {
            if self.s[self.i..].starts_with(lit.as_bytes()) {
                self.i += lit.len();
                true
            } else {
                false
            }
        }
        fn value(&mut self) -> Option<Value> {
            self.ws();
            match *self.s.get(self.i)? {
                b'{' => {
                    self.i += 1;
                    let mut fields = Vec::new();
                    loop {
                        self.ws();
                        if self.eat("}") {
                            return Some(Value::Obj(fields));
                        }
                        if !fields.is_empty() && !self.eat(",") {
                            return None;
                        }
                        self.ws();
                        let key = self.string()?;
                        self.ws();
                        if !self.eat(":") {
                            return None;
                        }
                        fields.push((key, self.value()?));
                    }
                }
                b'[' => {
                    self.i += 1;
                    let mut items = Vec::new();
                    loop {
                        self.ws();
                        if self.eat("]") {
                            return Some(Value::Arr(items));
                        }
                        if !items.is_empty() && !self.eat(",") {
                            return None;
                        }
                        items.push(self.value()?);
                    }
                }
                b'"' => self.string().map(Value::Str),
                b't' if self.eat("true") => Some(Value::Bool(true)),
                b'f' if self.eat("false") => Some(Value::Bool(false)),
                b'n' if self.eat("null") => Some(Value::Null),
                _ => {
                    let start = self.i;
                    while self.i < self.s.len() && b"+-.0123456789eE".contains(&self.s[self.i]) {
                        self.i += 1;
                    }
                    std::str::from_utf8(&self.s[start..self.i]).ok()?.parse().ok().map(Value::Num)
                }
            }
        }
        fn string(&mut self) -> Option<String> {
            if !self.eat("\"") {
                return None;
            }
            let mut out = String::new();
            loop {
                let c = *self.s.get(self.i)?;
                self.i += 1;
                match c {
                    b'"' => return Some(out),
                    b'\\' => {
                        let e = *self.s.get(self.i)?;
                        self.i += 1;
                        match e {
                            b'n' => out.push('\n'),
                            b't' => out.push('\t'),
                            b'r' => out.push('\r'),
                            b'b' => out.push('\u{8}'),
                            b'f' => out.push('\u{c}'),
                            b'u' => {
                                let hex = std::str::from_utf8(self.s.get(self.i..self.i + 4)?).ok()?;
                                self.i += 4;
                                let mut cp = u32::from_str_radix(hex, 16).ok()?;
                                if (0xD800..0xDC00).contains(&cp) && self.eat("\\u") {
                                    let low = std::str::from_utf8(self.s.get(self.i..self.i + 4)?).ok()?;
                                    self.i += 4;
                                    let low = u32::from_str_radix(low, 16).ok()?;
                                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                                }
                                out.push(char::from_u32(cp).unwrap_or('\u{fffd}'));
                            }
                            other => out.push(other as char),
                        }
                    }
                    _ => {
                        // Copy the whole UTF-8 sequence.
                        let start = self.i - 1;
                        let mut end = self.i;
                        while end < self.s.len() && (self.s[end] & 0xC0) == 0x80 {
                            end += 1;
                        }
                        out.push_str(std::str::from_utf8(&self.s[start..end]).ok()?);
                        self.i = end;
                    }
                }
            }
        }
    }
}
