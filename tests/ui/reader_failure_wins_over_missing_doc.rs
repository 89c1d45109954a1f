// The override of the second variant is malformed: that failure wins over
// the missing text of the first.
#[derive(quillmark::Display)]
pub enum Error {
    First,
    #[quillmark = "x"]
    Second,
}
