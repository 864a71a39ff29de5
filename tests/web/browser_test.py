#!/usr/bin/env python3
"""The web view in Debian's chromium, headless, driven by selenium: log in,
the dashboard with its charts, a report filtered and paged, a CSV download,
logout; at a desktop's and a phone's width, with screenshots of each.

usage: browser_test.py SERVER_PROGRAM QM_FOLDER SCREENSHOT_FOLDER
Exits 77 (skipped) when chromium, its driver or selenium is missing."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (scripts/install-deps.sh installs it)")

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver") or ("/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)
if not CHROMIUM or not DRIVER:
    skip("chromium or chromium-driver is not installed (scripts/install-deps.sh installs them)")

server_program, qm_folder, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
downloads = tempfile.mkdtemp(prefix="dialtrove-browser-")

server = subprocess.Popen([server_program, qm_folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
line = server.stdout.readline()
if not line.startswith("PORT "):
    server.kill()
    sys.exit("the web view did not start: " + line)
base = "https://127.0.0.1:%d" % int(line.split()[1])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def browser(width, height, mobile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % (width, height), "--lang=en-US"):
        options.add_argument(argument)
    # The certificate is the self-signed one the first start made.
    options.accept_insecure_certs = True
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False,
                                              "intl.accept_languages": "en-US,en"})
    if mobile:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": width, "height": height, "pixelRatio": 2.0}})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(60)
    return driver


def screenshot(driver, name):
    # The whole page, however long.
    height = driver.execute_script("return document.documentElement.scrollHeight")
    width = driver.execute_script("return document.documentElement.clientWidth")
    driver.set_window_size(max(width, 320), min(max(height + 120, 600), 4000))
    driver.save_screenshot(os.path.join(shots, name))


def login(driver, name, password):
    driver.get(base + "/")
    check(driver.current_url.endswith("/login"), "an unknown browser is sent to the login page")
    driver.find_element(By.ID, "name").send_keys(name)
    driver.find_element(By.ID, "password").send_keys(password)
    driver.find_element(By.ID, "login").click()
    WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "charts"))


def no_sideways_scroll(driver, what):
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(overflow <= 1, "%s fits the width (overflow %s px)" % (what, overflow))


def run(width, height, mobile, suffix):
    driver = browser(width, height, mobile)
    try:
        driver.get(base + "/login")
        screenshot(driver, "login-%s.png" % suffix)
        # A wrong password first.
        driver.find_element(By.ID, "name").send_keys("admin")
        driver.find_element(By.ID, "password").send_keys("wrong")
        driver.find_element(By.ID, "login").click()
        check("Wrong name or password." in driver.find_element(By.ID, "message").text, "a wrong password is told")
        login(driver, "admin", "admin-pass")

        # Dashboard: three charts with a bar per day and per hour.
        charts = driver.find_elements(By.CSS_SELECTOR, "#charts figure")
        check(len(charts) == 3, "three charts on the dashboard")
        bars = [len(chart.find_elements(By.CSS_SELECTOR, "rect")) for chart in charts]
        check(bars[0] == bars[1] and bars[0] >= 1 and bars[2] == 24, "bars per day and per hour: %s" % bars)
        heights = [float(r.get_attribute("height")) for r in charts[0].find_elements(By.CSS_SELECTOR, "rect")]
        check(max(heights) > 0, "the day chart shows calls")
        check(int(driver.find_element(By.CSS_SELECTOR, "#month .figures b").text) > 0, "this month has calls")
        check(len(driver.find_elements(By.CSS_SELECTOR, "#topExtensions tbody tr")) == 6, "six top extensions")
        no_sideways_scroll(driver, "the dashboard")
        screenshot(driver, "dashboard-%s.png" % suffix)

        # The report: this month, extension 101, then the next page.
        driver.find_element(By.ID, "navReport").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "filters"))
        total_all = int(driver.find_element(By.ID, "totalCount").text)
        Select(driver.find_element(By.ID, "ext")).select_by_value("101")
        driver.find_element(By.ID, "show").click()
        WebDriverWait(driver, 30).until(lambda d: "ext=101" in d.current_url)
        total_101 = int(driver.find_element(By.ID, "totalCount").text)
        check(0 < total_101 < total_all, "extension 101 has part of the calls (%d of %d)" % (total_101, total_all))
        rows = driver.find_elements(By.CSS_SELECTOR, "#calls tbody tr")
        check(len(rows) == min(50, total_101), "the first page holds 50 calls or all")
        check(all(r.find_elements(By.TAG_NAME, "td")[3].text == "101" for r in rows), "only extension 101")
        no_sideways_scroll(driver, "the report")
        screenshot(driver, "report-%s.png" % suffix)
        # Unfiltered, to have pages.
        Select(driver.find_element(By.ID, "ext")).select_by_value("")
        driver.find_element(By.ID, "show").click()
        WebDriverWait(driver, 30).until(lambda d: "ext=101" not in d.current_url)
        first_page = driver.find_element(By.CSS_SELECTOR, "#calls tbody tr").text
        driver.find_element(By.CSS_SELECTOR, "a.next").click()
        WebDriverWait(driver, 30).until(lambda d: "offset=50" in d.current_url)
        check(driver.find_element(By.CSS_SELECTOR, ".range").text.startswith("Calls 51 to"), "the second page")
        check(driver.find_element(By.CSS_SELECTOR, "#calls tbody tr").text != first_page, "another page of calls")
        screenshot(driver, "report-page2-%s.png" % suffix)

        # The CSV download of what is shown.
        for name in os.listdir(downloads):
            os.remove(os.path.join(downloads, name))
        driver.find_element(By.ID, "csv").click()
        path = os.path.join(downloads, "calls.csv")
        for _ in range(100):
            if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
                break
            time.sleep(0.1)
        check(os.path.exists(path), "the CSV is downloaded")
        if os.path.exists(path):
            with open(path, newline="", encoding="utf-8") as f:
                records = list(csv.reader(f))
            check(records[0][0] == "DATETIME" and len(records) - 1 == total_all,
                  "the CSV holds every call of the report (%d of %d)" % (len(records) - 1, total_all))

        # The directory, and the page in Bulgarian.
        driver.find_element(By.ID, "navDirectory").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "extensions"))
        driver.find_element(By.ID, "language").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("lang") == "bg")
        check(driver.find_element(By.ID, "navDashboard").text == "Табло", "the Bulgarian interface")
        screenshot(driver, "dashboard-bg-%s.png" % suffix)
        driver.find_element(By.ID, "navDirectory").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.ID, "extensions"))
        screenshot(driver, "directory-bg-%s.png" % suffix)
        driver.find_element(By.ID, "language").click()

        # Logout: the session is over.
        driver.find_element(By.ID, "logout").click()
        WebDriverWait(driver, 30).until(lambda d: d.current_url.endswith("/login"))
        driver.get(base + "/report")
        check(driver.current_url.endswith("/login"), "after logout the report needs a login again")
    finally:
        driver.quit()


try:
    run(1280, 900, False, "desktop")
    run(390, 844, True, "phone")
finally:
    server.stdin.close()
    server.wait(timeout=60)
    shutil.rmtree(downloads, ignore_errors=True)

if failures:
    sys.exit("%d checks failed" % len(failures))
print("browser test passed; screenshots in " + shots)
