//! The door's declarations of the C ABI (`src/bridge/abi.rs`, compiled in
//! here as a module) against the header the core is compiled with
//! (`src/abi/abi.h`): every number the header names has its copy with the
//! same value, and every record the same fields, offsets and sizes. A number
//! changed on one side only fails here.

extern crate proc_macro;

#[allow(dead_code)]
#[path = "../src/bridge/abi.rs"]
mod abi;

use std::collections::BTreeMap;

/// The header's text without its comments.
fn header() -> String {
    let text = std::fs::read_to_string(concat!(env!("CARGO_MANIFEST_DIR"), "/src/abi/abi.h")).unwrap();
    let mut out = String::new();
    let mut rest = text.as_str();
    while let Some(at) = rest.find("/*") {
        out.push_str(&rest[..at]);
        rest = &rest[at + rest[at..].find("*/").expect("unclosed comment") + 2..];
    }
    out.push_str(rest);
    out.lines().map(|l| l.split("//").next().unwrap()).collect::<Vec<_>>().join("\n")
}

/// The value of a constant expression of the header: numbers (decimal or
/// hexadecimal, with a `u` suffix or none), names defined before, `+`, `-`,
/// `|` from left to right, and parentheses.
fn eval(expr: &str, known: &BTreeMap<String, u64>) -> u64 {
    let mut spaced = String::new();
    for c in expr.chars() {
        match c {
            '(' | ')' | '-' | '+' | '|' => spaced.extend([' ', c, ' ']),
            _ => spaced.push(c),
        }
    }
    let words: Vec<&str> = spaced.split_whitespace().collect();
    let (value, used) = eval_from(&words, known);
    assert_eq!(used, words.len(), "cannot read `{}`", expr);
    value
}

fn eval_from(words: &[&str], known: &BTreeMap<String, u64>) -> (u64, usize) {
    let operand = |i: usize| -> (u64, usize) {
        let w = words[i];
        if w == "(" {
            let (v, n) = eval_from(&words[i + 1..], known);
            assert_eq!(words[i + 1 + n], ")");
            return (v, n + 2);
        }
        let digits = w.trim_end_matches(|c| c == 'u' || c == 'U');
        let v = if let Some(hex) = digits.strip_prefix("0x") {
            u64::from_str_radix(hex, 16).ok()
        } else if digits.starts_with(|c: char| c.is_ascii_digit()) {
            digits.parse().ok()
        } else {
            known.get(w).copied()
        };
        (v.unwrap_or_else(|| panic!("unknown operand `{}`", w)), 1)
    };
    let (mut value, mut i) = operand(0);
    while i < words.len() && words[i] != ")" {
        let (rhs, n) = operand(i + 1);
        value = match words[i] {
            "+" => value + rhs,
            "-" => value - rhs,
            "|" => value | rhs,
            op => panic!("unknown operator `{}`", op),
        };
        i += 1 + n;
    }
    (value, i)
}

/// Every `QM_` name of the header's enums and `#define`s, with its value.
fn header_constants(h: &str) -> BTreeMap<String, u64> {
    let mut known = BTreeMap::new();
    let mut rest = h;
    loop {
        let next_enum = rest.find("enum {");
        let next_define = rest.find("#define QM_");
        let at = match (next_enum, next_define) {
            (Some(e), Some(d)) => e.min(d),
            (Some(e), None) => e,
            (None, Some(d)) => d,
            (None, None) => break,
        };
        rest = &rest[at..];
        if rest.starts_with("enum {") {
            let end = rest.find('}').unwrap();
            for entry in rest["enum {".len()..end].split(',').filter(|e| !e.trim().is_empty()) {
                let (name, value) = entry.split_once('=').expect("an enum entry without a value");
                let value = eval(value, &known);
                known.insert(name.trim().to_string(), value);
            }
            rest = &rest[end..];
        } else {
            let line = rest.lines().next().unwrap();
            let mut words = line["#define ".len()..].splitn(2, char::is_whitespace);
            let name = words.next().unwrap().to_string();
            let value = eval(words.next().unwrap_or(""), &known);
            known.insert(name, value);
            rest = &rest[line.len()..];
        }
    }
    known
}

/// A record of the header: its size and each field's name, offset and size,
/// laid out as a C compiler does (every field at a multiple of its size).
type Layout = (usize, Vec<(String, usize, usize)>);

fn header_records(h: &str) -> BTreeMap<String, Layout> {
    let ptr = core::mem::size_of::<*const u8>();
    let mut records = BTreeMap::new();
    for part in h.split("typedef struct {").skip(1) {
        let end = part.find('}').unwrap();
        let name = part[end + 1..].split(';').next().unwrap().trim().to_string();
        let (mut offset, mut align) = (0, 1);
        let mut fields = Vec::new();
        for decl in part[..end].split(';').map(str::trim).filter(|d| !d.is_empty()) {
            let (ty, field) = decl.rsplit_once(|c: char| c == ' ' || c == '*').unwrap();
            let size = if ty.contains('*') || decl.contains('*') {
                ptr
            } else {
                match ty.trim() {
                    "qm_u8" => 1,
                    "qm_u16" => 2,
                    "qm_u32" | "qm_i32" => 4,
                    "qm_usize" => ptr,
                    other => panic!("unknown field type `{}`", other),
                }
            };
            offset = (offset + size - 1) / size * size;
            fields.push((field.trim().to_string(), offset, size));
            offset += size;
            align = align.max(size);
        }
        records.insert(name, ((offset + align - 1) / align * align, fields));
    }
    records
}

/// The layout of a record of abi.rs, by its fields in order.
macro_rules! layout {
    ($t:ty { $($f:ident),* }) => {{
        // SAFETY: every field is an integer or a raw pointer, for which zero is a value.
        let v: $t = unsafe { core::mem::zeroed() };
        let base = &v as *const $t as usize;
        let field = |name: &str, at: usize, size: usize| (name.to_string(), at - base, size);
        let fields = vec![$(field(stringify!($f), &v.$f as *const _ as usize, core::mem::size_of_val(&v.$f))),*];
        (core::mem::size_of::<$t>(), fields)
    }};
}

#[test]
fn every_number_of_the_header_has_the_same_value_in_the_door() {
    let door: &[(&str, u64)] = &[
        ("QM_IN_IDENT", abi::IN_IDENT as u64),
        ("QM_IN_PUNCT", abi::IN_PUNCT as u64),
        ("QM_IN_LITERAL", abi::IN_LITERAL as u64),
        ("QM_IN_OPEN", abi::IN_OPEN as u64),
        ("QM_IN_CLOSE", abi::IN_CLOSE as u64),
        ("QM_SPACING_ALONE", abi::SPACING_ALONE as u64),
        ("QM_SPACING_JOINT", abi::SPACING_JOINT as u64),
        ("QM_DELIM_PAREN", abi::DELIM_PAREN as u64),
        ("QM_DELIM_BRACKET", abi::DELIM_BRACKET as u64),
        ("QM_DELIM_BRACE", abi::DELIM_BRACE as u64),
        ("QM_DELIM_NONE", abi::DELIM_NONE as u64),
        ("QM_SPAN_CALL_SITE", abi::SPAN_CALL_SITE as u64),
        ("QM_SPAN_MIXED_SITE", abi::SPAN_MIXED_SITE as u64),
        ("QM_SPAN_FIRST_INPUT", abi::SPAN_FIRST_INPUT as u64),
        ("QM_SPAN_CALL_SITE_RESOLUTION", abi::SPAN_CALL_SITE_RESOLUTION as u64),
        ("QM_MAX_INPUT_TOKENS", abi::MAX_INPUT_TOKENS as u64),
        ("QM_OUT_IDENT", abi::OUT_IDENT as u64),
        ("QM_OUT_PUNCT", abi::OUT_PUNCT as u64),
        ("QM_OUT_STR", abi::OUT_STR as u64),
        ("QM_OUT_OPEN", abi::OUT_OPEN as u64),
        ("QM_OUT_CLOSE", abi::OUT_CLOSE as u64),
        ("QM_OUT_COPY", abi::OUT_COPY as u64),
        ("QM_OUT_SOURCE", abi::OUT_SOURCE as u64),
        ("QM_OUT_SPAN", abi::OUT_SPAN as u64),
        ("QM_NO_SYM", abi::NO_SYM as u64),
        ("QM_OPTION_NO_STD", abi::OPTION_NO_STD as u64),
        ("QM_OK", abi::OK as u64),
        ("QM_PANIC", abi::PANIC as u64),
        ("QM_INTERNAL", abi::INTERNAL as u64),
    ];
    let door: BTreeMap<String, u64> = door.iter().map(|&(n, v)| (n.to_string(), v)).collect();
    assert_eq!(header_constants(&header()), door);
}

#[test]
fn every_record_of_the_header_has_the_same_layout_in_the_door() {
    let mut door = BTreeMap::new();
    door.insert("qm_in_tok".to_string(), layout!(abi::InTok { kind, flags, reserved, text_off, text_len }));
    door.insert("qm_input".to_string(), layout!(abi::Input { toks, ntoks, text, text_len, options }));
    door.insert("qm_out_tok".to_string(), layout!(abi::OutTok { kind, flags, sym, a, b, span }));
    door.insert("qm_output".to_string(), layout!(abi::Output { status, toks, ntoks, text, text_len, owner }));
    assert_eq!(header_records(&header()), door);
}

#[test]
fn the_delimiter_table_reads_both_ways() {
    for code in 0..=u8::MAX {
        if let Some(d) = abi::delimiter(code) {
            assert_eq!(abi::delimiter_code(d), code);
        }
    }
    let codes = [abi::DELIM_PAREN, abi::DELIM_BRACKET, abi::DELIM_BRACE, abi::DELIM_NONE];
    assert!(codes.iter().all(|&c| abi::delimiter(c).is_some()));
}
