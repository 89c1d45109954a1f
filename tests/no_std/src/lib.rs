//! Every shape of item derived in a crate without the standard library;
//! `texts` formats one value of each, for a program that links the crate.
#![no_std]

extern crate alloc;

use alloc::string::{String, ToString};
use alloc::vec::Vec;
use quillmark::Display;

/// sensor {id} read {value} at {place:?}
#[derive(Display)]
pub struct Reading {
    pub id: u8,
    pub value: i16,
    pub place: &'static str,
}

/// register {0:#x} holds {1}
#[derive(Display)]
pub struct Register(pub u32, pub bool);

/// the bus is idle
#[derive(Display)]
pub struct Idle;

/// bus fault
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum Fault {
    /// no answer after {0} ms
    Timeout(u32),
    /// line {line} stuck {level}
    Stuck { line: u8, level: &'static str },
    /// arbitration lost
    Lost,
}

/// wrapped: {0}
#[derive(Display)]
pub struct Wrapped<E>(pub E);

/// owned {name} of {len} bytes
#[derive(Display)]
pub struct Owned {
    pub name: String,
    pub len: usize,
}

/// One value of each type, formatted by its derived `Display`.
pub fn texts() -> Vec<String> {
    alloc::vec![
        Reading { id: 3, value: -40, place: "hull" }.to_string(),
        Register(0x2a, true).to_string(),
        Idle.to_string(),
        Fault::Timeout(250).to_string(),
        Fault::Stuck { line: 4, level: "low" }.to_string(),
        Fault::Lost.to_string(),
        Wrapped(Fault::Lost).to_string(),
        Wrapped(7u64).to_string(),
        Owned { name: String::from("log"), len: 512 }.to_string(),
    ]
}
