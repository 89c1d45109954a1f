//! Generic types: parameters without a trait bound of their own get a
//! `Display` bound in the generated implementation, the others keep theirs.

use core::fmt::Debug;
use quillmark::Display;

fn assert<T: core::fmt::Display>(expected: &str, value: T) {
    assert_eq!(expected, value.to_string());
}

// Implements `Debug` but not `Display`.
#[derive(Debug)]
struct OnlyDebug;

#[test]
fn unbounded_parameters() {
    /// read failed: {0}
    #[derive(Display)]
    struct Error<E>(E);

    /// {b} {a}
    #[derive(Display)]
    struct Two<B, A> {
        a: A,
        b: B,
    }

    /// {0}
    #[derive(Display)]
    struct WithDefault<T = String>(T);

    /// {0}
    #[derive(Display)]
    struct LifetimeOnly<'a, T: 'a>(&'a T);

    /// {0}
    #[derive(Display)]
    struct Where<T>(T)
    where
        T: 'static;

    /// {0} {1}
    #[derive(Display)]
    struct TrailingComma<T, U>(T, U)
    where
        T: Copy + core::fmt::Display,;

    /// {0:?} {1}
    #[derive(Display)]
    struct Consts<'a, T, const N: usize>(&'a [u8; N], T);

    #[derive(Display)]
    enum Either<L, R> {
        /// left {0}
        Left(L),
        /// right {value}
        Right { value: R },
    }

    assert("read failed: 3", Error(3));
    assert("x 1", Two { a: 1, b: "x" });
    assert("s", WithDefault::<String>("s".into()));
    assert("2", LifetimeOnly(&2));
    assert("w", Where("w"));
    assert("1 u", TrailingComma(1, "u"));
    assert("[1, 2] t", Consts(&[1, 2], 't'));
    assert("left 1", Either::<u8, u8>::Left(1));
    assert("right r", Either::<u8, &str>::Right { value: "r" });
}

// A parameter bounded by anything is left as written: none of these needs
// `T: Display`, so `OnlyDebug` is accepted.
#[test]
fn bounded_parameters() {
    /// {0:?}
    #[derive(Display)]
    struct Inline<T: Debug>(T);

    /// {0:?}
    #[derive(Display)]
    struct InWhere<T>(T)
    where
        T: Debug;

    /// {0:?}
    #[derive(Display)]
    struct Unsized<'a, T: ?Sized + Debug>(&'a T);

    /// {x:?} {y}
    #[derive(Display)]
    struct Mixed<T: Debug, U> {
        x: T,
        y: U,
    }

    #[derive(Display)]
    enum Dbg<T>
    where
        T: Debug,
    {
        /// dbg {0:?}
        V(T),
    }

    assert("OnlyDebug", Inline(OnlyDebug));
    assert("OnlyDebug", InWhere(OnlyDebug));
    assert("[1, 2]", Unsized::<[u8]>(&[1, 2]));
    assert("OnlyDebug 4", Mixed { x: OnlyDebug, y: 4 });
    assert("dbg OnlyDebug", Dbg::V(OnlyDebug));
}

// A trait bound under `for<'a>` counts as a bound.
#[test]
fn higher_ranked_bound() {
    /// called
    #[derive(Display)]
    struct Callback<F>(F)
    where
        for<'a> F: Fn(&'a u8);

    assert("called", Callback(|_: &u8| {}));
}
