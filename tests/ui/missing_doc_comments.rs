// No variant has text: the error spans the whole enum, its own doc comment
// (which does not count for the variants) included.
/// the enum's own text
#[derive(quillmark::Display)]
pub enum Error {
    Io(u32),
    Other,
}
