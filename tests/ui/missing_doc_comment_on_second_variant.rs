// The first variant without text is reported, from its first attribute to its end.
#[derive(quillmark::Display)]
pub enum Error {
    /// documented
    First,
    #[allow(unused)]
    Second { code: u32 },
    Third,
}
