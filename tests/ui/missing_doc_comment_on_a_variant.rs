// The first variant without text is reported, from its first attribute to its end.
#[derive(quillmark::Display)]
pub enum Error {
    /// documented
    First,
    #[allow(unused)]
    Second { code: u32 },
    Third,
}

// A variant's span runs to the end of its discriminant.
#[derive(quillmark::Display)]
#[repr(u8)]
pub enum Discriminant {
    /// a
    A = 1,
    B = 1 + 1,
}

// The first undocumented variant is the one reported, even before a documented one.
#[derive(quillmark::Display)]
pub enum FirstUndocumented {
    A(u8, u8),
    /// b
    B,
    C,
}
