/// the configuration could not be read
#[derive(Debug, quillmark::Display)]
struct ConfigError;

fn main() {
    let _ = ConfigError;
    println!("quillmark example: derive compiled");
}
