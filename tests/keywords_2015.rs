//! `async`, `await`, `dyn` and `try` became keywords in 2018: in a 2015
//! crate they are plain names, which the compiler hands to the derive as
//! such, as item, field, variant and parameter names and in paths, while
//! `dyn Trait` is a trait object in every edition.

mod common;
use common::{build_and_run, known_editions};

const WORDS: &str = r#"
#![allow(non_camel_case_types, dead_code)]

mod dyn { pub type try = u16; }

/// {async} {await:?} {dyn} {try}
#[derive(quillmark::Display)]
struct Variables<dyn> { async: u8, await: &'static str, dyn: dyn, try: ::dyn::try }

#[derive(quillmark::Display)]
enum Word {
    /// async {0}
    async(u8),
    /// await {await}
    await { await: char },
    /// dyn {dyn} {try}
    dyn { dyn: bool, try: dyn::try },
    /// try
    try,
}

fn main() {
    println!("{}", Variables { async: 1, await: "2", dyn: 3.5, try: 4 });
    println!("{}", Word::async(5));
    println!("{}", Word::await { await: 'w' });
    println!("{}", Word::dyn { dyn: true, try: 6 });
    println!("{}", Word::try);
}
"#;

#[test]
fn the_words_of_2018_are_names_in_2015() {
    let printed = build_and_run("2015", WORDS);
    assert_eq!(printed, "1 \"2\" 3.5 4\nasync 5\nawait w\ndyn true 6\ntry\n");
}

const TRAIT_OBJECTS: &str = r#"
#![allow(dead_code, unused_parens)]
use std::fmt::Display;

/// {boxed} {shared} {bounded} {parenthesized}
#[derive(quillmark::Display)]
struct Objects<'a> {
    boxed: Box<dyn Display>,
    shared: &'a (dyn Display + Sync),
    bounded: Box<dyn 'a + Display>,
    parenthesized: Box<dyn (Display) + Send>,
    call: Box<dyn Fn() -> u8>,
}

#[derive(quillmark::Display)]
enum Shown<'a> {
    /// one {0}
    One(Box<dyn Display + 'a>),
    /// each {shown}
    Each { each: Box<dyn for<'b> Fn(&'b str) -> &'b str>, shown: &'a dyn Display },
}

fn main() {
    let shared = String::from("shared");
    let objects = Objects {
        boxed: Box::new(1),
        shared: &shared,
        bounded: Box::new('b'),
        parenthesized: Box::new("p"),
        call: Box::new(|| 7),
    };
    println!("{}", objects);
    println!("{}", Shown::One(Box::new(2.5)));
    println!("{}", Shown::Each { each: Box::new(|s| s), shown: &shared });
}
"#;

// After 2015, `dyn ::path::Trait` is a trait object too (in 2015 it is the
// path `dyn::path::Trait`).
const ROOTED_OBJECT: &str = r#"
/// rooted {0}
#[derive(quillmark::Display)]
struct Rooted(Box<dyn ::std::fmt::Display>);

fn main() {
    println!("{}", Rooted(Box::new(3)));
}
"#;

#[test]
fn trait_objects_in_every_edition() {
    for edition in known_editions() {
        let printed = build_and_run(edition, TRAIT_OBJECTS);
        assert_eq!(printed, "1 shared b p\none 2.5\neach shared\n", "edition {}", edition);
        if edition != "2015" {
            assert_eq!(build_and_run(edition, ROOTED_OBJECT), "rooted 3\n", "edition {}", edition);
        }
    }
}
