# Settings whose values a packager or a test build may change without touching code.
# The production origins stay known under their own names whatever a build
# sets, so that a test can check the texts the program makes from them.
set(QUILLO_PRODUCTION_FRONTEND_ORIGIN "https://app.velmo.io/")
set(QUILLO_PRODUCTION_DEV_ORIGIN "http://localhost:3000/")
set(QUILLO_PRODUCTION_ACCOUNT_HOST "accounts.velmo.io")
set(QUILLO_FRONTEND_ORIGIN "${QUILLO_PRODUCTION_FRONTEND_ORIGIN}" CACHE STRING "The web application's production origin (https, path /)")
set(QUILLO_DEV_ORIGIN "${QUILLO_PRODUCTION_DEV_ORIGIN}" CACHE STRING "The development origin")
set(QUILLO_ACCOUNT_HOST "${QUILLO_PRODUCTION_ACCOUNT_HOST}" CACHE STRING "The web application's account host")
set(QUILLO_PAYMENT_DOMAIN "stripe.com" CACHE STRING "The payment provider's registrable domain")
set(QUILLO_UPDATE_ENDPOINT "https://downloads.velmo.io/releases/latest.json" CACHE STRING "The update manifest address")
set(QUILLO_UPDATE_PUBLIC_KEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjAwNTQwM0MxN0JFQzhCNgpSV1MyeUw0WFBFQUZZSmhiTXFRM2NoR3V4NUZFYllQTFZZclpSbzFQL3JKODVwZk4zeU5RREltNAo=" CACHE STRING "Base64 of the minisign public-key file whose secret half signs update packages")
set(QUILLO_RUNTIME_DOWNLOAD_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/" CACHE STRING "The web view runtime's download page")
